#pragma once

namespace flash_spi {

// Keeps the memory selected for the length of one command: selects it when
// made and releases it in release(), or in the destructor when the command
// ends by an exception. A memory left selected would take the bytes of the
// next command as more bytes of the broken one.
template <typename Transport>
class chip_select
{
public:
    explicit chip_select(Transport& transport) : transport_(transport) { transport_.spi_set_cs(0); }

    ~chip_select()
    {
        if (!selected_) {
            return;
        }
        try {
            transport_.spi_set_cs(1);
        } catch (...) {
            // The exception that ended the command is the one to report.
        }
    }

    chip_select(const chip_select&) = delete;
    chip_select& operator=(const chip_select&) = delete;

    // Ends the command; a transport error raises as from any other call.
    void release()
    {
        selected_ = false;
        transport_.spi_set_cs(1);
    }

private:
    Transport& transport_;
    bool selected_ = true;
};

} // namespace flash_spi
