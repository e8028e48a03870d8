/*
 * Holds the process-wide choice of D3XX library: the installed loader, the function table of each
 * variant and the variant that won, all in one struct under one mutex. The loader is made on first
 * need, table_for fills the tables from it, and choose_variant fixes the winner once a listing or
 * open succeeds. Loads run with that mutex held, so a loader must not call back into the functions
 * here that take it.
 */
#include "hw/d3xx/d3xx_library.h"

#include "hw/d3xx/d3xx_runtime_loader.h"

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

std::shared_ptr<library_loader>& loader_locked(tables& t)
{
    if (!t.loader) {
        t.loader = std::make_shared<runtime_loader>();
    }
    return t.loader;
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
    // Before anything has needed a loader this answers false and creates none.
    return t.loader && t.loader->simulated();
}

variant chosen_variant()
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.chosen;
}

library_unavailable library_missing_error()
{
    return library_unavailable("could not load the dynamic library");
}

library_unavailable function_missing_error(const std::string& name)
{
    return library_unavailable("could not locate the function " + name);
}

bool variant_offered(variant which)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    return loader_locked(t)->offers(which);
}

std::shared_ptr<api> table_for(variant requested)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::shared_ptr<library_loader>& loader = loader_locked(t);
    if (!t.wu && loader->offers(variant::wu)) {
        t.wu = loader->load(variant::wu);
    }
    if (!t.plain && loader->offers(variant::plain)) {
        t.plain = loader->load(variant::plain);
    }
    // An earlier choice beats the request. With a loader that offers only plain and nothing
    // chosen, a request for wu sets used to wu, fails offers() and is switched to plain.
    variant used = t.chosen != variant::none ? t.chosen : requested;
    if (!loader->offers(used)) {
        used = used == variant::wu ? variant::plain : variant::wu;
    }
    return used == variant::wu ? t.wu : t.plain;
}

void choose_variant(variant which)
{
    tables& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The first caller wins; a later call with the other variant changes nothing until
    // set_library_loader clears the choice.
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
    // Function-local statics are destroyed in reverse order of construction, so a static object
    // built after this call can still use both in its destructor.
    state();
    d3xx_lock();
}

} // namespace d3xx
