#include "sessionmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <X11/SM/SMlib.h>
#include <poll.h>
#include <sys/socket.h>

namespace xkit {

struct SessionManager::State
{
    SessionManager *self = nullptr;
    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    std::vector<IceConn> connections;
    std::vector<SmsConn> clients;
};

namespace {

Bool acceptAnyHost(char *)
{
    return True;
}

void keepRunning(IceConn) { }

using State = SessionManager::State;

Status registerClient(SmsConn client, SmPointer, char *previousId)
{
    std::free(previousId);
    char *id = SmsGenerateClientID(client);
    const Status status = SmsRegisterClientReply(client, id);
    std::free(id);
    return status;
}

void interactRequest(SmsConn client, SmPointer data, int)
{
    ++*static_cast<std::atomic<int> *>(data);
    SmsInteract(client);
}

void interactDone(SmsConn, SmPointer, Bool) { }
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) { }
void phase2Request(SmsConn client, SmPointer)
{
    SmsSaveYourselfPhase2(client);
}

void saveYourselfDone(SmsConn, SmPointer data, Bool success)
{
    *static_cast<std::atomic<int> *>(data) = success ? 1 : 0;
}

void closeConnection(SmsConn client, SmPointer data, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    auto &clients = static_cast<State *>(data)->clients;
    std::erase(clients, client);
    IceConn ice = SmsGetIceConnection(client);
    SmsCleanUp(client);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn client, SmPointer)
{
    SmsReturnProperties(client, 0, nullptr);
}

} // namespace

SessionManager::SessionManager() : mState(new State)
{
    mState->self = this;
    IceSetIOErrorHandler(keepRunning);
    char error[256] = "";
    const auto newClient = [](SmsConn client, SmPointer data, unsigned long *mask,
                               SmsCallbacks *callbacks, char **) -> Status {
        auto *state = static_cast<State *>(data);
        SessionManager *self = state->self;
        state->clients.push_back(client);
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
            | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask
            | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client = {[](SmsConn c, SmPointer d, char *previous) -> Status {
                                          ++static_cast<SessionManager *>(d)->mRegistered;
                                          return registerClient(c, d, previous);
                                      },
            self};
        callbacks->interact_request = {interactRequest, &self->mInteractRequests};
        callbacks->interact_done = {interactDone, nullptr};
        callbacks->save_yourself_request = {saveYourselfRequest, nullptr};
        callbacks->save_yourself_phase2_request = {phase2Request, nullptr};
        callbacks->save_yourself_done = {saveYourselfDone, &self->mSaveDone};
        callbacks->close_connection = {closeConnection, state};
        callbacks->set_properties = {setProperties, nullptr};
        callbacks->delete_properties = {deleteProperties, nullptr};
        callbacks->get_properties = {getProperties, nullptr};
        return 1;
    };
    if (!SmsInitialize("perikam-test", "1.0", newClient, mState, acceptAnyHost, sizeof error, error)
        || !IceListenForConnections(
            &mState->listenCount, &mState->listeners, sizeof error, error)) {
        std::fprintf(stderr, "session manager: %s\n", error);
        return;
    }
    for (int i = 0; i < mState->listenCount; ++i)
        IceSetHostBasedAuthProc(mState->listeners[i], acceptAnyHost);
    char *ids = IceComposeNetworkIdList(mState->listenCount, mState->listeners);
    mAddress = ids;
    std::free(ids);
    mThread = std::thread([this] { run(); });
}

SessionManager::~SessionManager()
{
    goAway();
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    delete mState;
}

void SessionManager::post(std::function<void()> request)
{
    std::lock_guard lock(mMutex);
    mRequests.push_back(std::move(request));
}

void SessionManager::saveYourself()
{
    mSaveDone = -1;
    post([this] {
        for (SmsConn client : mState->clients)
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleErrors, False);
    });
}

std::optional<bool> SessionManager::saveDone() const
{
    const int done = mSaveDone;
    return done < 0 ? std::nullopt : std::optional<bool>(done == 1);
}

void SessionManager::die()
{
    post([this] {
        for (SmsConn client : mState->clients)
            SmsDie(client);
    });
}

void SessionManager::goAway()
{
    post([this] {
        // As a manager that crashed: the sockets close, nothing is said.
        for (IceConn connection : mState->connections)
            ::shutdown(IceConnectionNumber(connection), SHUT_RDWR);
        for (SmsConn client : mState->clients)
            SmsCleanUp(client);
        for (IceConn connection : mState->connections) {
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
        mState->connections.clear();
        mState->clients.clear();
        if (mState->listeners)
            IceFreeListenObjs(mState->listenCount, mState->listeners);
        mState->listeners = nullptr;
        mState->listenCount = 0;
    });
}

void SessionManager::run()
{
    const auto carryOut = [this] {
        std::vector<std::function<void()>> requests;
        {
            std::lock_guard lock(mMutex);
            requests.swap(mRequests);
        }
        for (const auto &request : requests)
            request();
    };
    for (; !mStop; carryOut()) {

        std::vector<pollfd> fds;
        for (int i = 0; i < mState->listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(mState->listeners[i]), POLLIN, 0});
        for (IceConn connection : mState->connections)
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        std::size_t at = 0;
        std::vector<IceConn> open, polled = mState->connections;
        for (int i = 0; i < mState->listenCount; ++i, ++at) {
            if (!(fds[at].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            if (IceConn connection = IceAcceptConnection(mState->listeners[i], &status))
                open.push_back(connection);
        }
        for (IceConn connection : polled) {
            const short events = fds[at++].revents;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                const IceProcessMessagesStatus status
                    = IceProcessMessages(connection, nullptr, nullptr);
                if (status == IceProcessMessagesIOError) {
                    IceSetShutdownNegotiation(connection, False);
                    IceCloseConnection(connection);
                    continue;
                }
                if (status == IceProcessMessagesConnectionClosed)
                    continue;
            }
            open.push_back(connection);
        }
        mState->connections = open;
    }
    carryOut(); // the last requests, going away among them
}

} // namespace xkit
