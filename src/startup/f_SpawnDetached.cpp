#include "startup/f_SpawnDetached.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// A POSIX object, destroyed with `Destroy` when the scope ends.
template <typename T, int (*Destroy)(T*)> struct Scoped
{
    Scoped() = default;
    ~Scoped() { Destroy(&object); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    T object;
};

} // namespace

bool SpawnDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder, QString* error)
{
    const QByteArray file = QFile::encodeName(program);
    std::vector<QByteArray> texts{file};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // A program that belongs to nobody's terminal, starting with the default signal handling
    // and no signal blocked, as a program started afresh expects.
    Scoped<posix_spawnattr_t, ::posix_spawnattr_destroy> attributes;
    ::posix_spawnattr_init(&attributes.object);
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes.object, &none);
    ::posix_spawnattr_setsigdefault(&attributes.object, &all);
    ::posix_spawnattr_setflags(&attributes.object,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    Scoped<posix_spawn_file_actions_t, ::posix_spawn_file_actions_destroy> actions;
    ::posix_spawn_file_actions_init(&actions.object);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions.object, folder.constData());

    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, file.constData(), &actions.object, &attributes.object,
                                      argv.data(), environ);
    if (failure != 0) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2")
                         .arg(program, QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    // The program is a child of the portal: it is reaped when it ends, and outlives the portal
    // like any other.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
