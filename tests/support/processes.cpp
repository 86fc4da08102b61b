// Programs the tests start, X servers and a Wayland compositor of their own, and what /proc
// tells of a process.

#include "xkit.h"

#include <QTemporaryFile>

#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Starts helper programs with posix_spawn and ends them by pid; the X server, weston and
// xsettingsd wrappers each own a Child and use waitFor. They start their program through /bin/sh
// with exec, so the pid the Child holds becomes the program's own and SIGKILL reaches it rather
// than a shell. Each wrapper then polls for a sign of readiness (a display number, a socket, a
// selection owner) and leaves its result empty or false when none comes.
extern char **environ;

namespace xkit {

Child::Child(
    const std::string &program, const std::vector<std::string> &arguments, const Environment &extra)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char **e = environ; *e; ++e) {
        const std::string variable(*e);
        const std::string name = variable.substr(0, variable.find('='));
        // An inherited variable that extra also names is left out, so the child sees each such
        // name once, with the new value.
        if (std::none_of(
                extra.begin(), extra.end(), [&](const auto &x) { return x.first == name; }))
            variables.push_back(variable);
    }
    for (const auto &[name, value] : extra)
        variables.push_back(name + "=" + value);
    // The pointers are taken only once variables is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    if (posix_spawn(&mPid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        mPid = -1;
}

Child::~Child()
{
    stop();
}

void Child::stop()
{
    // Once reaped, the pid may be given to another process, so it must not be signalled again.
    if (mPid > 0 && !mReaped) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &mStatus, 0);
        mReaped = true;
    }
}

void Child::reapIfEnded()
{
    if (!mReaped && waitpid(mPid, &mStatus, WNOHANG) == mPid)
        mReaped = true;
}

bool Child::running()
{
    if (mPid <= 0)
        return false;
    reapIfEnded();
    return !mReaped;
}

int Child::waitForExit(std::chrono::milliseconds limit)
{
    waitFor(
        [&] {
            reapIfEnded();
            return mReaped;
        },
        limit);
    // A status from a signal holds no exit code, so a killed or crashed program gives -1, as one
    // still running does.
    if (!mReaped || !WIFEXITED(mStatus))
        return -1;
    return WEXITSTATUS(mStatus);
}

PrivateServer::PrivateServer(const std::string &command)
{
    QTemporaryFile displayFile;
    if (!displayFile.open())
        return;
    mProcess = std::make_unique<Child>("/bin/sh",
        std::vector<std::string>{"-c",
            "exec " + command + " -displayfd 1 -nolisten tcp -noreset >"
                + displayFile.fileName().toStdString() + " 2>/dev/null"});
    // The server writes its number and a newline to the redirected stdout: "99\n" becomes ":99".
    if (waitFor([&] { return displayFile.size() > 0; }))
        mDisplay = (":" + displayFile.readAll().trimmed()).toStdString();
}

// The member order matters: mFolder exists before mRuntime reads its path, and mProcess, declared
// last, is killed before the folder is removed.
HeadlessWeston::HeadlessWeston() : mRuntime(mFolder.path().toStdString())
{
    ::chmod(mRuntime.c_str(), 0700);
    if (!std::filesystem::exists("/usr/bin/weston"))
        return;
    const std::string socket = "perikam-test-" + std::to_string(::getpid());
    mProcess = std::make_unique<Child>("/bin/sh",
        std::vector<std::string>{"-c",
            "exec weston --backend=headless-backend.so --socket=" + socket + " >/dev/null 2>&1"},
        Child::Environment{{"XDG_RUNTIME_DIR", mRuntime}});
    if (waitFor([&] { return std::filesystem::exists(mRuntime + "/" + socket); }))
        mSocket = socket;
}

SettingsManager::SettingsManager(Display &x, int dpi) : mX(x)
{
    if (!std::filesystem::exists("/usr/bin/xsettingsd") || owned())
        return;
    const std::string configuration = mFolder.path().toStdString() + "/xsettingsd.conf";
    // Xft/DPI is in 1024ths, so 192 dpi is written as 196608. The unnamed stream closes with this
    // statement, so the file is complete before xsettingsd reads it.
    std::ofstream(configuration) << "Xft/DPI " << dpi * 1024 << "\n";
    mProcess = std::make_unique<Child>("/bin/sh",
        std::vector<std::string>{
            "-c", "exec /usr/bin/xsettingsd -c " + configuration + " 2>/dev/null"});
    mOk = waitFor([&] { return owned(); });
}

SettingsManager::~SettingsManager()
{
    if (!mProcess)
        return;
    mProcess->stop();
    // The X server drops the ownership only when it notices the lost connection; without this wait
    // the next SettingsManager could find the selection still owned and start nothing.
    waitFor([&] { return !owned(); });
}

bool SettingsManager::owned()
{
    const std::string name = "_XSETTINGS_S" + std::to_string(mX.screenNumber());
    const auto reply = own(xcb_get_selection_owner_reply(
        mX.connection(), xcb_get_selection_owner(mX.connection(), mX.atom(name.c_str())), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace xkit
