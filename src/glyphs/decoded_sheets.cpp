/*
 * Holds one process-wide consumer pointer, null until set; the setter replaces it without taking
 * ownership.
 */
#include "glyphs/decoded_sheets.hpp"

namespace fontsheet {
namespace {

DecodedSheetsConsumer* consumer = nullptr;

}  // namespace

void setDecodedSheetsConsumer(DecodedSheetsConsumer* newConsumer) { consumer = newConsumer; }
DecodedSheetsConsumer* decodedSheetsConsumer() { return consumer; }

}  // namespace fontsheet
