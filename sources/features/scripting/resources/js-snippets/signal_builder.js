
/* The signal builder's configuration page. */
function on_draw_gui_signal_builder()
{
    Zelvaro.gui_import_from_decoder("pbldtmp.js");
    // Add further Zelvaro.gui_add_... calls here.
}

/* Return an empty text to accept the entries, or the reason to refuse them. */
function on_eval_gui_signal_builder()
{
    return "";
}

function on_build_signals()
{
    var samples_count = Zelvaro.builder_get_maximum_samples_count();
    var builder = Zelvaro.load_builder_object("pbldtmp.js");
    // TODO: build the signals here.
}
