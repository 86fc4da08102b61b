#pragma once

// A minimal X session manager (XSMP, libSM's manager side) for the tests: it listens, lets
// clients register, asks them to save and to die, and can go away without a word, as a crashed
// desktop session does. It runs on a thread of its own, so that a client blocked in its
// registration is answered while the test waits for it.

#include <atomic>
#include <functional>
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
    // The end of the session: SaveYourself (global and local, at shutdown, errors may be shown)
    // to every client.
    void saveYourself();
    // The success flag of the last SaveYourselfDone, once one came.
    std::optional<bool> saveDone() const;
    int interactRequests() const { return mInteractRequests; }
    void die();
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
    std::mutex mMutex;
    std::vector<std::function<void()>> mRequests;
    State *mState = nullptr;
    std::thread mThread;
};

} // namespace xkit
