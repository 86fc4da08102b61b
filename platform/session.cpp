#include "session.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <string>
#include <vector>

#include <X11/SM/SMlib.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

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

// What every client tells the manager: who it is and how to start it again at the next login,
// as long as it runs when the session ends.
void introduce(SmcConn connection)
{
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const passwd *user = ::getpwuid(::geteuid());
    const std::string userName = user ? user->pw_name : std::to_string(::geteuid());
    char restartStyle = SmRestartIfRunning;
    setProperty(connection, SmProgram, SmARRAY8, {text(program)});
    setProperty(connection, SmUserID, SmARRAY8, {text(userName)});
    setProperty(connection, SmRestartCommand, SmLISTofARRAY8, {text(program)});
    setProperty(connection, SmCloneCommand, SmLISTofARRAY8, {text(program)});
    setProperty(connection, SmRestartStyleHint, SmCARD8, {{1, &restartStyle}});
}

} // namespace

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
};

std::string takeSessionManagerFromQt()
{
    const char *address = std::getenv("SESSION_MANAGER");
    std::string taken = address ? address : "";
    ::unsetenv("SESSION_MANAGER");
    return taken;
}

SessionClient::SessionClient(
    const std::string &address, std::function<bool()> save, std::function<void()> end)
    : mSave(std::move(save)), mEnd(std::move(end))
{
    if (address.empty())
        return;
    IceSetIOErrorHandler(keepRunning);
    IceSetErrorHandler(ignoreIceError);
    SmcSetErrorHandler(ignoreSmcError);

    SmcCallbacks callbacks{};
    callbacks.save_yourself = {SessionCallbacks::saveYourself, this};
    callbacks.die = {SessionCallbacks::die, this};
    callbacks.save_complete = {SessionCallbacks::nothing, this};
    callbacks.shutdown_cancelled = {SessionCallbacks::nothing, this};
    std::string networkIds = address;
    char *clientId = nullptr;
    char error[256] = "";
    mConnection = SmcOpenConnection(networkIds.data(), nullptr, SmProtoMajor, SmProtoMinor,
        SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask
            | SmcShutdownCancelledProcMask,
        &callbacks, nullptr, &clientId, sizeof error, error);
    std::free(clientId);
    if (!mConnection)
        return; // no manager to answer: the program runs as without one
    introduce(smc(mConnection));
    mNotifier = new QSocketNotifier(
        IceConnectionNumber(SmcGetIceConnection(smc(mConnection))), QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &SessionClient::readMessages);
}

SessionClient::~SessionClient()
{
    if (mConnection)
        SmcCloseConnection(smc(mConnection), 0, nullptr);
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
