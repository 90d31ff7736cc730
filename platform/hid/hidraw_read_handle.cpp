#include "platform/hid/hidraw_read_handle.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tq580::platform {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

class ReadHandle final : public HidHandle {
  public:
    ReadHandle(int fd, int wakeFd, InputFilter filter, std::function<void()> gone)
        : fd_(fd), wakeFd_(wakeFd), filter_(std::move(filter)), gone_(std::move(gone)) {}
    ~ReadHandle() override {
        CloseFd(fd_);
        CloseFd(wakeFd_);
    }

    bool sendFeatureReport(std::span<const std::uint8_t>) override { return false; }

    int readInputReport(std::span<std::uint8_t> buffer) override {
        while (!cancelled_.load(std::memory_order_acquire)) {
            std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return failed();
            }
            if (fds[1].revents != 0) continue;                   // cancel() woke us: the loop test returns 0
            if ((fds[0].revents & POLLIN) == 0) return failed(); // POLLHUP, POLLERR: the device is gone
            const ssize_t n = ::read(fd_, raw_.data(), raw_.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return failed(); // ENODEV once the node is unplugged
            }
            if (n == 0) return failed();
            const std::size_t placed = FilterInputReport(
                filter_, std::span<const std::uint8_t>(raw_.data(), static_cast<std::size_t>(n)), buffer);
            if (placed > 0) return static_cast<int>(placed);
        }
        return 0;
    }

    void cancel() override {
        cancelled_.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        // An eventfd write only fails when its counter would overflow, in
        // which case it is already readable.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

  private:
    int failed() {
        if (gone_ && !cancelled_.load(std::memory_order_acquire)) {
            std::function<void()> gone = std::move(gone_);
            gone_ = nullptr;
            gone();
        }
        return -1;
    }

    int fd_;
    int wakeFd_;
    InputFilter filter_;
    std::function<void()> gone_; // only touched by the reading thread
    std::atomic<bool> cancelled_{false};
    std::array<std::uint8_t, 4096> raw_{}; // the largest report hidraw delivers
};

} // namespace

std::unique_ptr<HidHandle> MakeNodeReadHandle(int fd, InputFilter filter, std::function<void()> gone) {
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        CloseFd(fd);
        return nullptr;
    }
    return std::make_unique<ReadHandle>(fd, wakeFd, std::move(filter), std::move(gone));
}

} // namespace tq580::platform
