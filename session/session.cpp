#include "session.h"

#include "autostart.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <X11/SM/SMlib.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

using namespace std::chrono_literals;

namespace {

// A manager answers a registration in milliseconds; one that has not answered by then is
// stopped, hung or not a session manager at all.
constexpr auto giveUpAfter = 5s;

// The ICE and SM libraries end the process on a broken connection or a protocol error unless
// told otherwise; the broken connection is then seen where the messages are read.
void keepRunning(IceConn) { }
void ignoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) { }
void ignoreSmcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer) { }

SmcConn smc(void *connection)
{
    return static_cast<SmcConn>(connection);
}

void setProperty(
    SmcConn connection, const char *name, const char *type, std::vector<SmPropValue> values)
{
    SmProp property{
        const_cast<char *>(name), const_cast<char *>(type), int(values.size()), values.data()};
    SmProp *properties[] = {&property};
    SmcSetProperties(connection, 1, properties);
}

SmPropValue text(const std::string &value)
{
    return {int(value.size()), const_cast<char *>(value.data())};
}

// What the manager is told about the program, read on the main thread.
struct Identity
{
    std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::string user = [] {
        const passwd *entry = ::getpwuid(::geteuid());
        return entry ? std::string(entry->pw_name) : std::to_string(::geteuid());
    }();
    std::string processId = std::to_string(::getpid());
    std::string directory = [] {
        std::vector<char> path(4096);
        return ::getcwd(path.data(), path.size()) ? std::string(path.data()) : std::string("/");
    }();
    // The environment is read here; the autostart folders are looked through on the
    // registering thread, away from the start of the program.
    AutostartPlaces autostart = autostartPlacesFromEnvironment();
};

// What every client tells the manager: who it is and how to start it again at the next login.
// The restart command gives the client ID back, so that a restored session knows the star it
// starts as the one it saved.
void introduce(SmcConn connection, const Identity &identity, const std::string &clientId)
{
    // Started again by the manager as long as it runs when the session ends, unless the
    // desktop's autostart starts it at every login anyway.
    char restartStyle
        = startsAtLogin(identity.program, identity.autostart) ? SmRestartNever : SmRestartIfRunning;
    const std::string option = clientIdOption;
    setProperty(connection, SmProgram, SmARRAY8, {text(identity.program)});
    setProperty(connection, SmUserID, SmARRAY8, {text(identity.user)});
    setProperty(connection, SmRestartCommand, SmLISTofARRAY8,
        {text(identity.program), text(option), text(clientId)});
    setProperty(connection, SmCloneCommand, SmLISTofARRAY8, {text(identity.program)});
    setProperty(connection, SmRestartStyleHint, SmCARD8, {{1, &restartStyle}});
    setProperty(connection, SmProcessID, SmARRAY8, {text(identity.processId)});
    setProperty(connection, SmCurrentDirectory, SmARRAY8, {text(identity.directory)});
}

} // namespace

// The registration is made on a thread of its own: a manager that accepts the connection and
// never answers would otherwise hold the program before its window shows, and before its
// signals are handled. The event loop takes the connection when it is made, or gives up.
struct SessionClient::Registration
{
    enum class Stage { Waiting, Made, Taken, GivenUp };
    std::mutex mutex;
    Stage stage = Stage::Waiting;
    SmcConn connection = nullptr; // once Made; the thread no longer touches it then
};

struct SessionCallbacks
{
    // The place is the data the session must keep (a global save); a local save asks only for
    // what starts the program again, told once at the start.
    static void saveYourself(SmcConn connection, SmPointer client, int saveType, Bool, int, Bool)
    {
        auto *self = static_cast<SessionClient *>(client);
        const bool saved = saveType == SmSaveLocal || self->mSave();
        SmcSaveYourselfDone(connection, saved ? True : False);
    }
    static void die(SmcConn, SmPointer client) { static_cast<SessionClient *>(client)->mEnd(); }
    static void nothing(SmcConn, SmPointer) { }

    // On the registering thread. The callbacks run later, on the main thread, which alone reads
    // the connection's messages once it has taken it.
    static void registerClient(std::shared_ptr<SessionClient::Registration> registration,
        SessionClient *client, std::string address, std::string previousId, Identity identity)
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr); // the main thread's to handle

        SmcCallbacks callbacks{};
        callbacks.save_yourself = {saveYourself, client};
        callbacks.die = {die, client};
        callbacks.save_complete = {nothing, client};
        callbacks.shutdown_cancelled = {nothing, client};
        char *clientId = nullptr;
        char error[256] = "";
        // A previous ID the manager does not know is refused, and the library registers anew.
        SmcConn connection = SmcOpenConnection(address.data(), nullptr, SmProtoMajor, SmProtoMinor,
            SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask
                | SmcShutdownCancelledProcMask,
            &callbacks, previousId.empty() ? nullptr : previousId.data(), &clientId, sizeof error,
            error);
        if (connection)
            introduce(connection, identity, clientId ? clientId : "");
        std::free(clientId);

        const std::lock_guard lock(registration->mutex);
        if (registration->stage == SessionClient::Registration::Stage::GivenUp) {
            if (connection)
                SmcCloseConnection(connection, 0, nullptr);
            return;
        }
        registration->stage = SessionClient::Registration::Stage::Made;
        registration->connection = connection;
        // Posted under the lock: the client, which takes the lock on its way out, still exists.
        QMetaObject::invokeMethod(
            client, [client] { client->takeConnection(); }, Qt::QueuedConnection);
    }
};

SessionInvitation takeSessionInvitation(int argc, char **argv)
{
    SessionInvitation invitation;
    if (const char *address = std::getenv("SESSION_MANAGER"))
        invitation.address = address;
    if (const char *id = std::getenv("DESKTOP_AUTOSTART_ID"))
        invitation.previousId = id;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], clientIdOption) == 0)
            invitation.previousId = argv[i + 1];
    }
    ::unsetenv("SESSION_MANAGER");
    ::unsetenv("DESKTOP_AUTOSTART_ID");
    return invitation;
}

SessionClient::SessionClient(
    const SessionInvitation &invitation, std::function<bool()> save, std::function<void()> end)
    : mSave(std::move(save)), mEnd(std::move(end))
{
    if (invitation.address.empty())
        return;
    IceSetIOErrorHandler(keepRunning);
    IceSetErrorHandler(ignoreIceError);
    SmcSetErrorHandler(ignoreSmcError);

    mRegistration = std::make_shared<Registration>();
    std::thread(SessionCallbacks::registerClient, mRegistration, this, invitation.address,
        invitation.previousId, Identity())
        .detach();
    QTimer::singleShot(giveUpAfter, this, [this] {
        const std::lock_guard lock(mRegistration->mutex);
        if (mRegistration->stage == Registration::Stage::Waiting)
            mRegistration->stage = Registration::Stage::GivenUp; // runs on as without a manager
    });
}

SessionClient::~SessionClient()
{
    if (mRegistration) {
        const std::lock_guard lock(mRegistration->mutex);
        if (mRegistration->stage == Registration::Stage::Made && mRegistration->connection)
            SmcCloseConnection(mRegistration->connection, 0, nullptr);
        mRegistration->stage = Registration::Stage::GivenUp;
    }
    if (mConnection)
        SmcCloseConnection(smc(mConnection), 0, nullptr);
}

void SessionClient::takeConnection()
{
    {
        const std::lock_guard lock(mRegistration->mutex);
        if (mRegistration->stage != Registration::Stage::Made)
            return;
        mRegistration->stage = Registration::Stage::Taken;
        mConnection = std::exchange(mRegistration->connection, nullptr);
    }
    if (!mConnection)
        return; // no manager to answer: the program runs as without one
    mNotifier = new QSocketNotifier(
        IceConnectionNumber(SmcGetIceConnection(smc(mConnection))), QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &SessionClient::readMessages);
}

void SessionClient::readMessages()
{
    IceConn ice = SmcGetIceConnection(smc(mConnection));
    switch (IceProcessMessages(ice, nullptr, nullptr)) {
    case IceProcessMessagesIOError:
        disconnect(); // the manager has gone: the program runs on without it
        break;
    case IceProcessMessagesConnectionClosed:
        mConnection = nullptr; // closed and freed by the library
        delete mNotifier;
        mNotifier = nullptr;
        break;
    default:
        break;
    }
}

void SessionClient::disconnect()
{
    delete mNotifier;
    mNotifier = nullptr;
    SmcCloseConnection(smc(mConnection), 0, nullptr);
    mConnection = nullptr;
}

} // namespace platform
