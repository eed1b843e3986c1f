#pragma once

// Deleting labels left empty. A double click gives a connector a label whose text opens empty for editing;
// when its editing ends with nothing but white space in it, the connector system's cleanup phase takes the
// label away again. A label that was never committed (its creation commands still wait in the world's
// PendingHistoryCommands) simply disappears; a committed one leaves one undoable action behind in the
// world's PendingCommitActions, whose inverse brings the text and the label back.

namespace quillmere::core {
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// The cleanup phase: takes every entity out of the world's EditedEntities; each that is a labelled
// connector, or the child of one, has that connector's label deleted when the label's text is blank.
void delete_empty_labels(core::WorldContext& world);

}  // namespace quillmere::plugins::line
