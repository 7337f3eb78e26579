#include "f_AccountInput.h"

#include "core/f_GlobalDefine.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of two short items; anything longer is no account.
constexpr qsizetype MaxLineBytes = 4096;

} // namespace

std::optional<TInputAccount> ReadAccountFromInput(int fd)
{
    struct stat info = {};
    // A pipe or a terminal may never end: only a file someone laid there is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray line;
    char buffer[512];
    while (line.size() <= MaxLineBytes && !line.contains('\n')) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, qsizetype(got));
    }
    line = line.left(line.indexOf('\n'));
    if (line.size() > MaxLineBytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(line).trimmed();
    TInputAccount account{GetFuncParamsValue(text, QStringLiteral("CZY_DM")),
                          GetFuncParamsValue(text, QStringLiteral("PWD"))};
    if (account.operatorCode.isEmpty())
        return std::nullopt;
    return account;
}
