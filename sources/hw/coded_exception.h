#pragma once

#include <exception>

namespace hw {

// What every hardware-layer exception is: the one status or code of the
// failed call, fixed at construction so that the exception copies freely and
// needs no lock. Each error family derives its own type, to be caught apart,
// names the accessor after its field and gives what() its fixed text.
template <typename Code>
class coded_exception : public std::exception
{
public:
    explicit coded_exception(Code code) noexcept : code_(code) {}

protected:
    Code value() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace hw
