#pragma once
// Peers of the hand-off socket that never hand anything over, each kind in a
// thread of its own until Stop: silent ones (more than the server reads from at
// once), ones that send a byte at a time, ones that send random bytes, and ones
// that announce a huge text and stop. The pauses are the peers' own pace.

#include "support/RawPeer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <random>
#include <thread>
#include <vector>

class PeerCrowd {
public:
    PeerCrowd(const sockaddr_un& address, unsigned seed) : address_(address) {
        const std::function<void(std::mt19937&)> kinds[] = {
            [this](std::mt19937& random) { Silent(random); },
            [this](std::mt19937& random) { Dribbling(random); },
            [this](std::mt19937& random) { Random(random); },
            [this](std::mt19937& random) { Huge(random); },
        };
        unsigned n = 0;
        for (const auto& kind : kinds)
            threads_.emplace_back([kind, seed, i = n++] {
                std::mt19937 random(seed + i);
                kind(random);
            });
    }
    ~PeerCrowd() { Stop(); }
    PeerCrowd(const PeerCrowd&) = delete;
    PeerCrowd& operator=(const PeerCrowd&) = delete;

    // Ends every peer, closing its connection.
    void Stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable())
                t.join();
    }

    // Connections made, and those the server closed without an answer.
    int Connected() const { return connected_; }
    int Dropped() const { return dropped_; }

private:
    using Peers = std::list<handoff_test::TestFd>;

    static void Pause(std::chrono::milliseconds pace) { std::this_thread::sleep_for(pace); }

    bool Connect(Peers& peers) {
        const int fd = handoff_test::ConnectRaw(address_);
        if (fd < 0)
            return false;
        ++connected_;
        peers.emplace_back(fd);
        return true;
    }

    // Forgets the peers the server has dropped.
    void Prune(Peers& peers) {
        for (auto it = peers.begin(); it != peers.end();) {
            if (handoff_test::StateOf(it->fd) == handoff_test::PeerState::ClosedWithoutAnswer) {
                ++dropped_;
                it = peers.erase(it);
            } else {
                ++it;
            }
        }
    }

    static bool Send(int fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               ssize_t(bytes.size());
    }

    // Connect and say nothing: a hundred at once, more than the server reads from.
    void Silent(std::mt19937&) {
        Peers peers;
        while (!stop_ && peers.size() < 100 && Connect(peers)) {
        }
        while (!stop_) {
            Prune(peers);
            for (int i = 0; i < 2 && peers.size() < 100; ++i)
                Connect(peers);
            Pause(std::chrono::milliseconds(20));
        }
    }

    // A text of 4 KiB announced, then one byte at a time to each peer.
    void Dribbling(std::mt19937&) {
        Peers peers;
        std::list<std::string> left; // what each peer has still to send
        while (!stop_) {
            while (peers.size() < 8 && Connect(peers))
                left.push_back(handoff_test::Frame(4096, std::string(4096, 'x')));
            auto bytes = left.begin();
            for (auto peer = peers.begin(); peer != peers.end();) {
                if (Send(peer->fd, bytes->substr(0, 1))) {
                    bytes++->erase(0, 1);
                    ++peer;
                    continue;
                }
                ++dropped_; // the server has given up on it
                peer = peers.erase(peer);
                bytes = left.erase(bytes);
            }
            Pause(std::chrono::milliseconds(25));
        }
    }

    // Random bytes in random pieces; the peer then leaves or stays.
    void Random(std::mt19937& random) {
        Peers kept;
        while (!stop_) {
            Peers one;
            if (!Connect(one)) {
                Pause(std::chrono::milliseconds(10));
                continue;
            }
            std::string bytes(std::uniform_int_distribution<size_t>(1, 4096)(random), '\0');
            for (char& c : bytes)
                c = char(std::uniform_int_distribution<int>(0, 255)(random));
            for (size_t at = 0; at < bytes.size() && !stop_;) {
                const size_t piece = std::uniform_int_distribution<size_t>(1, 512)(random);
                Send(one.front().fd, bytes.substr(at, piece));
                at += piece;
                Pause(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 20)(random)));
            }
            if (random() % 2 == 0)
                kept.splice(kept.end(), one);
            while (kept.size() > 16)
                kept.pop_front();
            Prune(kept);
        }
    }

    // The longest text allowed announced and a few bytes of it sent, or a length
    // past every limit.
    void Huge(std::mt19937& random) {
        Peers peers;
        while (!stop_) {
            if (Connect(peers)) {
                const bool allowed = random() % 2 == 0;
                Send(peers.back().fd, allowed ? handoff_test::Frame(1u << 20, "/huge")
                                              : handoff_test::Frame(0xFFFFFFFFu, "/past"));
            }
            while (peers.size() > 16)
                peers.pop_front();
            Prune(peers);
            Pause(std::chrono::milliseconds(50));
        }
    }

    sockaddr_un address_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connected_{0}, dropped_{0};
    std::vector<std::thread> threads_;
};
