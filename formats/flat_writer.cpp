/*
 * Gives writer_loop one callback that lays out a cell and one that ends a row. The end mark is
 * written only after the loop answers kWriteDone; another result is passed on as it is.
 */
#include "formats/flat_writer.hpp"

#include <algorithm>

int flat_write(const OutputRequest& request, OutputSink& sink) {
  const int last = request.columns() - 1;
  const int result = writer_loop(
      request, sink, CellClean::Unquote,
      [&](int k, int width, std::string_view text) {
        if (k == last) return sink.put(text);
        return sink.put(text) && sink.put_blanks(width - static_cast<int>(text.size()));
      },
      [&] { return sink.put("\r\n") && sink.flush(); });
  if (result != kWriteDone) return result;
  return sink.put_char(kEndOfFile) ? kWriteDone : kWriteDiskFull;
}

int fixed_write(const OutputRequest& request, OutputSink& sink) {
  const int length = request.record_length;
  // Shared by both callbacks: each field takes its part, and the row's end fills what remains with
  // blanks and resets it.
  int left = length;  // space left in the record
  const int result = writer_loop(
      request, sink, CellClean::Unquote,
      [&](int, int width, std::string_view text) {
        // With width 8, a 12-character text and 5 left, field and shown are both 5; later fields
        // of the row are then 0 wide.
        const int field = std::min(std::max(width, static_cast<int>(text.size())), left);
        const int shown = std::min(static_cast<int>(text.size()), field);
        left -= field;
        return sink.put(text.substr(0, static_cast<size_t>(shown))) &&
               sink.put_blanks(field - shown);
      },
      [&] {
        const bool ok = sink.put_blanks(left) && sink.flush();
        left = length;
        return ok;
      });
  if (result != kWriteDone) return result;
  return sink.put_char(kEndOfFile) ? kWriteDone : kWriteDiskFull;
}
