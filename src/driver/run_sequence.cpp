/*
 * Takes one font through a single walk that feeds the chosen sinks and fills the shared contents.
 * The notes, the layout check, the exports and the summary then work from those contents, so the
 * walk has to come first. The check leaves its findings on the exports' page before the exports
 * are finished.
 */
#include "driver/run_sequence.hpp"

#include <optional>
#include <vector>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/report_stream.hpp"
#include "driver/block_walker.hpp"
#include "export/font_summary.hpp"
#include "layout/layout_check.hpp"

namespace fontsheet {
namespace {

// A file that is no font, or a font that no code can be looked up in, still
// gives its report and status 0; standard error says why it is empty.
void tellWhatTheFontLacks(const std::string& fontName, std::size_t knownBlocks, const FontContents& font) {
    // The else makes the two notes exclusive: input with no known block gets the first note alone,
    // even though it has no character map either.
    if (knownBlocks == 0) {
        const std::string source = fontName == "-" ? "standard input" : "'" + fontName + "'";
        tell(fontNote(source + " holds no INF1, WID1, GLY1 or MAP1 block: is it a font file?"));
    } else if (font.codeMapRegistry.mapCount() == 0) {
        tell(fontNote("no character map: no code has a glyph"));
    }
}

}  // namespace

RunOutcome runSequence(std::istream& font, const RunRequest& request) {
    DdsImageSink ddsImage(request.ddsImage);
    ExportSinks exports(request.exports);
    std::vector<SheetSink*> sinks;
    if (!request.ddsImage.empty()) sinks.push_back(&ddsImage);
    sinks.insert(sinks.end(), exports.sinks().begin(), exports.sinks().end());

    RunOutcome outcome;
    FontContents contents;
    {
        // Lives only to the closing brace: the walk's report is held back, while the summary
        // printed at the end still comes out.
        std::optional<SilentReport> silent;
        if (request.summary) silent.emplace();
        printText("reading ");
        printText(request.fontName);
        endLine();
        outcome.knownBlocks = walkBlocks(font, contents, sinks);
    }
    tellWhatTheFontLacks(request.fontName, outcome.knownBlocks, contents);
    if (!request.ddsImage.empty())
        outcome.ddsImage = ddsImage.record();
    else
        outcome.ddsImage.path.clear();
    // Both counts at zero mean no sheet reached the image. With written 0 and failed 1 this
    // message is skipped.
    if (request.ddsImageNamed && outcome.ddsImage.written == 0 && outcome.ddsImage.failed == 0) {
        tell(runFailure("no glyph sheets of a supported format to write to " + request.ddsImage.string() +
                        "; it is left as it was"));
    }
    exports.page().unicodeCodes = request.exports.unicodeCodes;
    if (request.exports.check) {
        exports.page().checked = true;
        exports.page().findings = checkFontLayout(font, contents, exports.sheets(), request.exports.unicodeCodes);
        outcome.warnings = printFindings(request.fontName, exports.page().findings);
    }
    outcome.exports = exports.finish(contents);
    if (request.summary) printText(fontSummary(font, contents, request.fontName));
    return outcome;
}

}  // namespace fontsheet
