
/* The decoder's configuration page. */
function on_draw_gui_decoder()
{
    Zelvaro.gui_import_from_decoder("pdectpl.js");
    Zelvaro.gui_add_ch_selector("ch_data", "Data channel", "Data");
}

/* Return an empty text to accept the entries, or the reason to refuse them. */
function on_eval_gui_decoder()
{
    return "";
}

var sampling_rate;

function on_decode_signals(resume)
{
    if (!resume) {
        sampling_rate = Zelvaro.get_capture_sample_rate();
    }
    var decoder_items = Zelvaro.pre_decode("pdectpl.js");
    // The decoder code goes here.
}
