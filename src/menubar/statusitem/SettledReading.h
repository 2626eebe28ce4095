#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace quorvello {

// What is judged of the screen from readings of it that can be trusted: taken from a tenth of a second after what may
// have changed it (the screen's owner has drawn what it brought by then), until two in a row agree, or one agrees with
// what was judged already, within two seconds. Readings that never agree leave nothing judged (a default Reading); one
// that cannot be taken (what it reads is covered, or not shown yet) counts for nothing. At rest it reads nothing.
template <typename Reading>
class SettledReading {
public:
    // `read` takes a reading, nothing where it cannot be taken; `changed` runs after a judgement that differs from the
    // one before.
    SettledReading(std::function<std::optional<Reading>()> read, std::function<void()> changed)
        : read_(std::move(read)), changed_(std::move(changed))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { take(); });
    }

    const Reading& judged() const { return judged_; }
    // Reads again, as after something that may have changed what is read.
    void again()
    {
        readings_ = 0;
        latest_.reset();
        timer_.start(firstReading);
    }
    // Judges at once, without reading.
    void judge(const Reading& reading)
    {
        if (reading == judged_)
            return;
        judged_ = reading;
        changed_();
    }

private:
    static constexpr std::chrono::milliseconds firstReading{100};
    static constexpr std::chrono::milliseconds nextReading{300};
    static constexpr int mostReadings = 6;

    void take()
    {
        const std::optional<Reading> reading = read_();
        if (reading && (reading == latest_ || reading == judged_)) {
            judge(*reading);
            return;
        }
        if (reading)
            latest_ = reading;
        if (++readings_ < mostReadings)
            timer_.start(nextReading);
        else if (latest_)
            judge({});
    }

    std::function<std::optional<Reading>()> read_;
    std::function<void()> changed_;
    Reading judged_{};
    QTimer timer_;
    // The readings since the last call for them: how many, and the latest.
    int readings_ = 0;
    std::optional<Reading> latest_;
};

} // namespace quorvello
