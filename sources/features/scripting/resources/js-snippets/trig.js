
/* The trigger's configuration page. */
function on_draw_gui_trigger()
{
    // Add Zelvaro.gui_add_... calls here.
}

/* Return an empty text to accept the entries, or the reason to refuse them. */
function on_eval_gui_trigger()
{
    return "";
}

function on_build_trigger()
{
    // Turn the configuration into trigger steps here.
}
