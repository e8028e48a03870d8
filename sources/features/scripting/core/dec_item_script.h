#pragma once

#include "features/scripting/core/dec_item.h"

#include <QScriptValue>

class QScriptEngine;

namespace script {

// How a script sees a decoder item: an object with "channel_index",
// "start_sample_index", "end_sample_index", "sample_pts", "sample_pts_types"
// (letters) and "content" (the first text, absent when there is none). The
// emphasis and the per-channel table are not shown.
QScriptValue dec_item_to_script(QScriptEngine* engine, const dec_item& item);

// The reverse, for items a script hands back. Missing properties leave the
// item's fields reset; a mark letter no mark answers to reads as the bar.
void dec_item_from_script(const QScriptValue& value, dec_item& item);

// A mark travels to and from scripts as its letter.
QScriptValue sample_point_to_script(QScriptEngine* engine, const dec_item::sample_point& point);
void sample_point_from_script(const QScriptValue& value, dec_item::sample_point& point);

// Registers on the engine the conversions of the record, of a mark and of
// the lists of both, so that slots can take and return them.
void register_dec_item_script_types(QScriptEngine* engine);

} // namespace script
