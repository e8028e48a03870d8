
/* Builds demo signals when no device is attached. */
function on_build_demo_signals()
{
    var samples_count = Zelvaro.builder_get_maximum_samples_count();
    // TODO: build the demo signals here.
}
