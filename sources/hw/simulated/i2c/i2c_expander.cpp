/*
 * Turns a slave's byte stream into reads and writes of four registers. Through the hooks,
 * addressed notes whether a pointer byte is due, written takes the pointer or a register value,
 * and read supplies the next byte to send. The expander's own mutex guards the state and is
 * released before a board callback runs.
 */
#include "hw/simulated/i2c/i2c_expander.h"

namespace sim {

namespace {
constexpr std::uint8_t input_register = 0;
constexpr std::uint8_t output_register = 1;
constexpr std::uint8_t polarity_register = 2;
constexpr std::uint8_t config_register = 3;
} // namespace

i2c_expander::i2c_expander(i2c_slave& slave, board side) : board_(std::move(side))
{
    // The hooks hold this, so the slave must see no more traffic once the expander is gone.
    slave.set_register_hooks({[this](bool is_read) { addressed(is_read); },
                              [this](std::uint8_t byte) { written(byte); }, [this] { return read(); }});
}

void i2c_expander::addressed(bool is_read)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A read leaves pointer_ alone, so a master can write the pointer, restart and read that
    // register.
    expect_pointer_ = !is_read;
}

void i2c_expander::written(std::uint8_t byte)
{
    std::uint8_t output = 0;
    std::uint8_t config = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (expect_pointer_) {
            expect_pointer_ = false;
            pointer_ = byte;
            return;
        }
        // The pointer does not advance: after pointer 1, the bytes 0x0F and 0xF0 both go to the
        // output register, which ends at 0xF0.
        writes_.push_back({pointer_, byte});
        switch (pointer_) {
        case output_register:
            output_ = byte;
            break;
        case polarity_register:
            polarity_ = byte;
            break;
        case config_register:
            config_ = byte;
            break;
        // Writes to the input register or an unknown one change nothing, yet they are logged and
        // reported to the board.
        default:
            break;
        }
        output = output_;
        config = config_;
    }
    if (board_.changed) {
        // Passes copies taken under the lock, so the callback may call output() or config().
        board_.changed(output, config);
    }
}

std::uint8_t i2c_expander::read()
{
    std::uint8_t pointer = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pointer = pointer_;
        if (pointer != input_register) {
            switch (pointer) {
            case output_register:
                return output_;
            case polarity_register:
                return polarity_;
            case config_register:
                return config_;
            default:
                return 0xFF;
            }
        }
        ++input_reads_;
    }
    // Without a callback, every outside level counts as high.
    const std::uint8_t outside = board_.input_levels ? board_.input_levels() : 0xFF;
    std::lock_guard<std::mutex> lock(mutex_);
    // Polarity flips input pins only. With outside 0x05, polarity 0x01, config 0x0F and output
    // 0xA0, the inputs give 0x04 and the result is 0xA4.
    const auto inputs = static_cast<std::uint8_t>((outside ^ polarity_) & config_);
    return static_cast<std::uint8_t>(inputs | (output_ & ~config_));
}

std::uint8_t i2c_expander::output() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

std::uint8_t i2c_expander::config() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

std::vector<i2c_expander::register_write> i2c_expander::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::vector<std::uint8_t> i2c_expander::writes_to(std::uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> values;
    for (const register_write& w : writes_) {
        if (w.reg == reg) {
            values.push_back(w.value);
        }
    }
    return values;
}

int i2c_expander::input_reads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return input_reads_;
}

void i2c_expander::clear_log()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    input_reads_ = 0;
}

} // namespace sim
