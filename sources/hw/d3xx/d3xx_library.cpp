#include "hw/d3xx/d3xx_library.h"

#include "hw/d3xx/d3xx_runtime_loader.h"

#include <cstdio>
#include <set>

namespace d3xx {

namespace {

struct tables
{
    std::mutex mutex;
    std::shared_ptr<library_loader> loader;
    std::shared_ptr<api> wu;
    std::shared_ptr<api> plain;
    variant chosen = variant::none;
};

tables& state()
{
    static tables process_tables;
    return process_tables;
}

struct printed_lines
{
    std::mutex mutex;
    std::set<std::string> lines;
};

printed_lines& printed()
{
    static printed_lines lines;
    return lines;
}

void print_once(const std::string& line)
{
    printed_lines& p = printed();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.lines.insert(line).second) {
        std::fputs(line.c_str(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
}

} // namespace

void set_library_loader(std::shared_ptr<library_loader> loader)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.loader = std::move(loader);
    t.wu.reset();
    t.plain.reset();
    t.chosen = variant::none;
}

bool simulated_library()
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.loader && t.loader->simulated();
}

variant chosen_variant()
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.chosen;
}

std::runtime_error library_missing_error()
{
    print_once("could not load the dynamic library");
    return std::runtime_error("could not load the dynamic library");
}

std::runtime_error function_missing_error(const std::string& name)
{
    print_once("could not locate the function" + name);
    return std::runtime_error("could not locate the function " + name);
}

std::shared_ptr<api> table_for(variant requested)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.loader) {
        t.loader = std::make_shared<runtime_loader>();
    }
    if (!t.wu) {
        t.wu = t.loader->load(variant::wu);
    }
    if (!t.plain) {
        t.plain = t.loader->load(variant::plain);
    }
    const variant used = t.chosen != variant::none ? t.chosen : requested;
    return used == variant::wu ? t.wu : t.plain;
}

void choose_variant(variant which)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.chosen == variant::none) {
        t.chosen = which;
    }
}

std::mutex& d3xx_lock()
{
    static std::mutex lock;
    return lock;
}

void touch_process_state()
{
    state();
    printed();
    d3xx_lock();
}

} // namespace d3xx
