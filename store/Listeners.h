#pragma once
// A list of listeners that subscribe and unsubscribe on their own, for the tables' change notices.
//
// Contract:
//   - Add returns a Subscription; the listener is called until that handle is reset or destroyed. The handle
//     may outlive the list (it then does nothing) and the list may outlive the handle.
//   - Listeners are called in the order they subscribed. A listener may subscribe or unsubscribe others (or
//     itself) while being called: one that unsubscribes is not called again, even later in the same notice;
//     one that subscribes is called from the next notice on.
//   - Single-threaded: the lists belong to the thread that owns the tables.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarvo::store {

// Keeps a listener subscribed while it lives (move-only).
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            Reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }
    bool Active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <typename... Args> class ListenerList {
public:
    using Listener = std::function<void(Args...)>;

    ListenerList() = default;
    ListenerList(const ListenerList &) = delete;
    ListenerList &operator=(const ListenerList &) = delete;

    [[nodiscard]] Subscription Add(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        entries_->push_back(entry);
        std::weak_ptr<Entries> list = entries_;
        return Subscription([list, entry] {
            entry->live = false;
            if (auto entries = list.lock())
                std::erase(*entries, entry);
        });
    }

    void Notify(Args... args) const {
        const Entries snapshot = *entries_; // listeners may subscribe or unsubscribe while being called
        for (const auto &entry : snapshot)
            if (entry->live)
                entry->listener(args...);
    }

    bool Empty() const { return entries_->empty(); }
    // Drops every listener at once (their subscriptions then do nothing).
    void Clear() {
        for (const auto &entry : *entries_)
            entry->live = false;
        entries_->clear();
    }

private:
    struct Entry {
        Listener listener;
        bool live;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

} // namespace tarvo::store
