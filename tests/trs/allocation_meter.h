#pragma once

#include <cstddef>

// Adds up the bytes that operator new hands out, on every thread, while a
// meter lives; one meter at a time. Lets a test show that an operation works
// in place instead of copying what it rewrites.
class allocation_meter
{
public:
    allocation_meter();
    ~allocation_meter();

    allocation_meter(const allocation_meter&) = delete;
    allocation_meter& operator=(const allocation_meter&) = delete;

    std::size_t bytes() const;
};
