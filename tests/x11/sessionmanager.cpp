/*
 * Plays the session manager's side of the X session protocol for tests, and offers a second
 * manager whose socket takes connections but never answers. The first one listens, publishes its
 * address and starts a thread, where run() polls the sockets and lets libICE and libSM call the
 * callbacks below. The public methods do not touch a connection themselves: they post requests,
 * which that thread carries out in order. The mutex guards what both sides use: the requests, the
 * client records and the remembered IDs. The destructor posts a last request to go away, then
 * stops and joins the thread.
 */
#include "sessionmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <X11/SM/SMlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace xkit {

// What the callbacks get as their data pointer. The manager owns it and deletes it only after the
// thread has been joined. The lists of connections and clients have no lock of their own: once the
// thread runs, only it uses them.
struct SessionManager::State
{
    SessionManager *self = nullptr;
    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    std::vector<IceConn> connections;
    std::vector<SmsConn> clients;
    std::map<SmsConn, std::size_t> registered; // where each client's record is in mClients

    // A previous ID it does not remember is refused: the client's library then registers anew.
    static Status registerClient(SmsConn client, SmPointer data, char *previousId)
    {
        auto *state = static_cast<State *>(data);
        SessionManager &self = *state->self;
        // The previous ID is null for a new client. It is copied first, since the callback owns
        // the string and must free it.
        const std::string previous = previousId ? previousId : "";
        std::free(previousId);
        std::string id = previous;
        {
            const std::lock_guard lock(self.mMutex);
            // Returning here sends no reply and leaves no record, so a refused attempt does not
            // show in clients().
            if (!previous.empty() && std::ranges::count(self.mRemembered, previous) == 0)
                return 0;
            if (id.empty()) {
                char *generated = SmsGenerateClientID(client);
                id = generated;
                std::free(generated);
            }
            // The size before the push is the index of the new record. Records are not removed
            // when a client leaves, so the index stays valid and a test can still read what a
            // departed client had set.
            state->registered[client] = self.mClients.size();
            self.mClients.push_back({previous, id, {}});
        }
        // The lock is released before the reply, which writes to the socket. The count goes up
        // last, so whoever sees it rise finds the record in place.
        const Status status = SmsRegisterClientReply(client, id.data());
        ++self.mRegistered;
        return status;
    }

    static void setProperties(SmsConn client, SmPointer data, int count, SmProp **properties)
    {
        auto *state = static_cast<State *>(data);
        {
            const std::lock_guard lock(state->self->mMutex);
            // Properties of a client without a record are dropped, but they are still freed below.
            if (const auto at = state->registered.find(client); at != state->registered.end()) {
                for (int i = 0; i < count; ++i) {
                    std::vector<std::string> values;
                    for (int v = 0; v < properties[i]->num_vals; ++v)
                        values.emplace_back(static_cast<const char *>(properties[i]->vals[v].value),
                            std::size_t(properties[i]->vals[v].length));
                    // A property set again replaces all its former values. Each value is taken by
                    // its length, as it need not end in a zero.
                    state->self->mClients[at->second].properties[properties[i]->name] = values;
                }
            }
        }
        // The callback owns the array and each property in it, and they are freed in different
        // ways.
        for (int i = 0; i < count; ++i)
            SmFreeProperty(properties[i]);
        std::free(properties);
    }
};

namespace {

// Serves twice: for the library as a whole and for each listening socket. A client is let in from
// whatever host it names.
Bool acceptAnyHost(char *)
{
    return True;
}

// libICE's own handler ends the process when a connection breaks. This one returns, so the test
// lives on and run() gets the error as a status.
void keepRunning(IceConn) { }

using State = SessionManager::State;

// Each request is counted and granted at once; clients do not queue for their turn to ask the
// user.
void interactRequest(SmsConn client, SmPointer data, int)
{
    ++*static_cast<std::atomic<int> *>(data);
    SmsInteract(client);
}

void interactDone(SmsConn, SmPointer, Bool) { }
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) { }
// Granted at once, without waiting until the other clients have finished their first phase.
void phase2Request(SmsConn client, SmPointer)
{
    SmsSaveYourselfPhase2(client);
}

// There is one result for all clients, so with several of them the last answer stands.
void saveYourselfDone(SmsConn, SmPointer data, Bool success)
{
    *static_cast<std::atomic<int> *>(data) = success ? 1 : 0;
}

void closeConnection(SmsConn client, SmPointer data, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    auto *state = static_cast<State *>(data);
    std::erase(state->clients, client);
    state->registered.erase(client);
    // The connection has to be fetched before SmsCleanUp, which frees the client. Without the
    // negotiation the connection closes at once. This runs inside IceProcessMessages, which then
    // tells run() that the connection is closed, so run() drops it and does not close it again.
    IceConn ice = SmsGetIceConnection(client);
    SmsCleanUp(client);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn client, SmPointer)
{
    // Always answers with an empty list, although setProperties keeps what the client has set.
    SmsReturnProperties(client, 0, nullptr);
}

} // namespace

SessionManager::SessionManager() : mState(new State)
{
    mState->self = this;
    IceSetIOErrorHandler(keepRunning);
    char error[256] = "";
    // The library takes a plain function, so the lambda captures nothing and reaches the manager
    // through its data pointer. Each callback needs both its bit in the mask and its entry.
    const auto newClient = [](SmsConn client, SmPointer data, unsigned long *mask,
                               SmsCallbacks *callbacks, char **) -> Status {
        auto *state = static_cast<State *>(data);
        SessionManager *self = state->self;
        state->clients.push_back(client);
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
            | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask
            | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client = {State::registerClient, state};
        callbacks->interact_request = {interactRequest, &self->mInteractRequests};
        callbacks->interact_done = {interactDone, nullptr};
        callbacks->save_yourself_request = {saveYourselfRequest, nullptr};
        callbacks->save_yourself_phase2_request = {phase2Request, nullptr};
        callbacks->save_yourself_done = {saveYourselfDone, &self->mSaveDone};
        callbacks->close_connection = {closeConnection, state};
        callbacks->set_properties = {State::setProperties, state};
        callbacks->delete_properties = {deleteProperties, nullptr};
        callbacks->get_properties = {getProperties, nullptr};
        return 1;
    };
    if (!SmsInitialize("perikam-test", "1.0", newClient, mState, acceptAnyHost, sizeof error, error)
        || !IceListenForConnections(
            &mState->listenCount, &mState->listeners, sizeof error, error)) {
        // On failure the address stays unset and no thread starts. The destructor allows for that
        // by asking whether the thread can be joined.
        std::fprintf(stderr, "session manager: %s\n", error);
        return;
    }
    for (int i = 0; i < mState->listenCount; ++i)
        IceSetHostBasedAuthProc(mState->listeners[i], acceptAnyHost);
    char *ids = IceComposeNetworkIdList(mState->listenCount, mState->listeners);
    mAddress = ids;
    std::free(ids);
    // Started last, when the sockets listen and the address is set, so a client can be pointed at
    // the manager as soon as the constructor returns.
    mThread = std::thread([this] { run(); });
}

SessionManager::~SessionManager()
{
    // Posted before the stop flag is set: run() carries out the waiting requests once more after
    // its loop, so the sockets are closed even if the loop ends at once.
    goAway();
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    delete mState;
}

// Returns before the request is done. Nothing wakes the thread, so a request may wait until the
// poll times out, about 20 ms.
void SessionManager::post(std::function<void()> request)
{
    std::lock_guard lock(mMutex);
    mRequests.push_back(std::move(request));
}

void SessionManager::saveYourself()
{
    // Reset here and not in the request, so that saveDone() cannot give the former answer while
    // the request waits.
    mSaveDone = -1;
    post([this] {
        for (SmsConn client : mState->clients)
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleErrors, False);
    });
}

std::optional<bool> SessionManager::saveDone() const
{
    // Read once, since the thread may change it between the two uses. -1 means no answer yet, 0 a
    // failed save and 1 a good one.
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

std::vector<SessionManager::Client> SessionManager::clients() const
{
    const std::lock_guard lock(mMutex);
    return mClients;
}

void SessionManager::remember(const std::string &id)
{
    const std::lock_guard lock(mMutex);
    mRemembered.push_back(id);
}

// The order matters: going away empties the list of clients that die() goes through.
void SessionManager::dieAndGoAway()
{
    die();
    goAway();
}

void SessionManager::goAway()
{
    post([this] {
        // As a manager that crashed: the sockets close, nothing is said.
        for (IceConn connection : mState->connections)
            ::shutdown(IceConnectionNumber(connection), SHUT_RDWR);
        // The clients are freed before the connections they rest on.
        for (SmsConn client : mState->clients)
            SmsCleanUp(client);
        for (IceConn connection : mState->connections) {
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
        mState->connections.clear();
        mState->clients.clear();
        mState->registered.clear();
        // The destructor posts this request again after a test has used it. The emptied lists, the
        // null pointer and the zero count make the second run do nothing.
        if (mState->listeners)
            IceFreeListenObjs(mState->listenCount, mState->listeners);
        mState->listeners = nullptr;
        mState->listenCount = 0;
    });
}

void SessionManager::run()
{
    // The requests are swapped out under the lock and run without it, so post() does not wait for
    // them. One posted meanwhile is left for the next turn.
    const auto carryOut = [this] {
        std::vector<std::function<void()>> requests;
        {
            std::lock_guard lock(mMutex);
            requests.swap(mRequests);
        }
        for (const auto &request : requests)
            request();
    };
    // The requests are carried out in the loop's step, so a "continue" after a quiet poll still
    // reaches them.
    for (; !mStop; carryOut()) {

        // Listening sockets come first, then the connections; the index below walks the results in
        // the same order. After going away the list is empty and the poll merely waits.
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
        // A connection accepted above is not in this list, as it was not polled; it is read from
        // the next turn on.
        for (IceConn connection : polled) {
            const short events = fds[at++].revents;
            // A hang-up counts as well, so that a client that went without a word is noticed.
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                const IceProcessMessagesStatus status
                    = IceProcessMessages(connection, nullptr, nullptr);
                if (status == IceProcessMessagesIOError) {
                    IceSetShutdownNegotiation(connection, False);
                    IceCloseConnection(connection);
                    continue;
                }
                // libICE has already freed this connection, so it is neither closed nor kept.
                if (status == IceProcessMessagesConnectionClosed)
                    continue;
            }
            open.push_back(connection);
        }
        mState->connections = open;
    }
    carryOut(); // the last requests, going away among them
}

SilentSessionManager::SilentSessionManager()
{
    // The last byte stays zero even if the name is cut off to fit.
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    mPath = (std::filesystem::temp_directory_path()
        / ("perikam-silent-" + std::to_string(::getpid())))
                .string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // ">=" keeps room for the closing zero, which copy() does not write; it comes from the zeroed
    // structure. Where the path is too long or the socket fails, the address stays unset.
    if (mPath.size() >= sizeof address.sun_path)
        return;
    mPath.copy(address.sun_path, mPath.size());
    ::unlink(mPath.c_str());
    mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Listening is enough: the system completes a client's connection without an accept, and
    // what the client writes waits, unread.
    if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(mSocket, 8) != 0)
        return;
    // The form in which a session manager's address names a local socket: the transport, the host,
    // then the path.
    mAddress = "local/" + std::string(host) + ":" + mPath;
}

SilentSessionManager::~SilentSessionManager()
{
    if (mSocket >= 0)
        ::close(mSocket);
    ::unlink(mPath.c_str());
}

} // namespace xkit
