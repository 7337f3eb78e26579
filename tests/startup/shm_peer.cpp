// Second process of the shared-memory tests.
//   shm_peer <name> <size> read            prints "<existed>|<text>"
//   shm_peer <name> <size> write <text>    writes the text, prints "<existed>", ends normally
//   shm_peer <name> <size> crash <text>    writes the text and ends without closing anything
#include "startup/f_ShareMemoryStream.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    auto* stream = new TShareMemStream(QString::fromUtf8(argv[1]), TShareMemStream::MapAllAccess,
                                       QByteArray(argv[2]).toLongLong());
    const char* mode = argv[3];
    if (std::strcmp(mode, "read") == 0) {
        QString text;
        stream->ReadAll(text);
        std::printf("%d|%s", stream->Existed() ? 1 : 0, text.toUtf8().constData());
    } else if (argc > 4) {
        stream->WriteText(QString::fromUtf8(argv[4]));
        std::printf("%d", stream->Existed() ? 1 : 0);
        std::fflush(stdout);
        if (std::strcmp(mode, "crash") == 0)
            _exit(0);
    }
    delete stream;
    return 0;
}
