#pragma once

// A minimal X session manager (XSMP, libSM's manager side) for the tests: it listens, lets
// clients register, asks them to save and to die, and can go away without a word, as a crashed
// desktop session does. It runs on a thread of its own, so that a client blocked in its
// registration is answered while the test waits for it.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xkit {

class SessionManager
{
public:
    SessionManager(); // address() is empty when it could not listen
    ~SessionManager();
    SessionManager(const SessionManager &) = delete;
    SessionManager &operator=(const SessionManager &) = delete;

    // The value of SESSION_MANAGER for its clients.
    const std::string &address() const { return mAddress; }

    int registered() const { return mRegistered; }
    // What a registered client told the manager: the ID it asked to have again (empty for
    // none), the one it was given, and its properties, each a list of values.
    struct Client
    {
        std::string previousId;
        std::string id;
        std::map<std::string, std::vector<std::string>> properties;
    };
    std::vector<Client> clients() const;
    // An ID of an earlier session, which a client may have again; any other previous ID is
    // refused, as a manager refuses one it does not know.
    void remember(const std::string &id);
    // The end of the session: SaveYourself (global and local, at shutdown, errors may be shown)
    // to every client.
    void saveYourself();
    // The success flag of the last SaveYourselfDone, once one came.
    std::optional<bool> saveDone() const;
    int interactRequests() const { return mInteractRequests; }
    void die();
    // Die to every client, and away at once without waiting for them, as some managers do at
    // the end of a session.
    void dieAndGoAway();
    // Closes every connection and stops listening, without a word.
    void goAway();

    struct State; // what the manager's thread owns

private:
    void post(std::function<void()> request);
    void run();

    std::string mAddress;
    std::atomic<int> mRegistered{0};
    std::atomic<int> mInteractRequests{0};
    std::atomic<int> mSaveDone{-1}; // -1 none yet, else the flag
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex; // guards the requests, the clients and the IDs remembered
    std::vector<std::function<void()>> mRequests;
    std::vector<Client> mClients;
    std::vector<std::string> mRemembered;
    State *mState = nullptr;
    std::thread mThread;
};

// A "session manager" that accepts connections and never says a word: one that is stopped or
// hung, or a stale address whose socket another program now holds.
class SilentSessionManager
{
public:
    SilentSessionManager(); // address() is empty when it could not listen
    ~SilentSessionManager();
    SilentSessionManager(const SilentSessionManager &) = delete;
    SilentSessionManager &operator=(const SilentSessionManager &) = delete;

    const std::string &address() const { return mAddress; }

private:
    std::string mPath;
    std::string mAddress;
    int mSocket = -1;
};

} // namespace xkit
