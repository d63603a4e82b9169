#pragma once
// The listening sockets of varsel-appserver, accepted on a thread of their own. gRPC's own
// listener gives up for good on the first accept that finds no free descriptor; this one
// keeps a reserve of descriptors for the sessions and the database, turns away a connection
// that would eat into it, and waits out a table that is full until descriptors free up.
// A connection is handed on only once the client has sent HTTP/2's opening words; one that
// stays silent for a few seconds is closed, and while the table is short of descriptors
// the silent ones go first, so that connections left open without a word keep nobody out.

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct pollfd;

namespace appserver {

class Acceptor {
public:
    // Binds every address of host:port, without sharing the port with another program (a
    // second server on a busy port must fail, not split the clients), and raises the soft
    // descriptor limit to the hard one; `reserve` descriptors stay free of connections.
    // Raises platform::Exception with the reason, also when the limit leaves too few.
    Acceptor(const QString& listen, int reserve);
    // Stops accepting and closes the listening sockets.
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    int port() const { return port_; }
    // Gives every accepted connection to `take`, on the acceptor's thread, until stop().
    void start(std::function<void(int)> take);
    void stop();
    // Closes the listening sockets without accepting; for a listener that is not ours.
    void release();

    // A call's peer as the log names it: gRPC knows a connection handed to it only as
    // "fd:N", so that one becomes "ipv4:ADDRESS:PORT" as it was accepted.
    QString peerName(const std::string& peer) const;

private:
    struct Pending {
        int descriptor;
        std::chrono::steady_clock::time_point since;
    };
    enum class Greeting { Complete, Incomplete, Wrong };

    void run();
    void acceptFrom(int listener, bool* full);
    // A connection beyond the reserve takes the place of the oldest silent one, or goes
    // at once when there is none; the descriptor it keeps, or -1 when it went.
    int keep(int descriptor);
    // What the client sent so far, looked at without taking it.
    static Greeting greetingOf(int descriptor);
    // Hands on the connections that have greeted and closes the ones that will not.
    void sortPending(const std::vector<::pollfd>& watched, std::size_t first);
    void hand(int descriptor);
    void drop(int descriptor);

    std::vector<int> listeners_;
    int wakeUp_ = -1; // an eventfd: stops run()
    int port_ = 0;
    int highestDescriptor_ = 0; // the first descriptor a connection may not take
    std::function<void(int)> take_;
    std::thread thread_;
    bool refusing_ = false; // for a log line when refusing starts and ends, not one per connection
    bool evicting_ = false; // likewise, when silent connections make room for new ones
    std::deque<Pending> pending_; // oldest first
    mutable std::mutex peersMutex_;
    std::unordered_map<int, QString> peers_;
};

} // namespace appserver
