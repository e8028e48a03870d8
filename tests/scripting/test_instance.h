#pragma once

#include "features/scripting/base.h"

// A script instance that also lets scripts probe the channel check.
class test_instance : public script::base
{
    Q_OBJECT

public:
    using script::base::base;

public slots:
    void probe_channel(int channel) { check_channel(static_cast<std::uint64_t>(channel)); }
    void probe_check(bool condition) { check(condition, QStringLiteral("check failed")); }
};
