/*
 * Lists the files a run will write or must keep, chooses the image for the glyph sheets, and finds
 * entries that are one file under two options. The list is first built without the image, because
 * "out.dds" is planned only when nothing else in it is written; the image then goes to the front
 * and the pages named by descriptors to the end. The clash check turns each entry into a location
 * and a file identity, compares them with standard output, then pair by pair.
 */
#include "driver/output_plan.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <system_error>

#include "export/bmfont_export.hpp"
#include "files/file_identity.hpp"
#include "import/import_edits.hpp"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fontsheet {
namespace {

struct OutputIdentity {
    std::filesystem::path location;  // normalised absolute path
    FileIdentity file;
};

// Folders are resolved once each: a bitmap font's pages share one.
class IdentityFinder {
public:
    OutputIdentity of(const std::filesystem::path& path) {
        OutputIdentity identity;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        const std::filesystem::path named = error ? path : absolute;
        // Only the folder is resolved; the last name stays as given, so a link there is recognised
        // by the file identity instead. In /work, "./out.dds" and "out.dds" both become
        // /work/out.dds.
        identity.location = folderOf(named.parent_path()) / named.filename();
        identity.file = identityOf(path);
        return identity;
    }

private:
    const std::filesystem::path& folderOf(const std::filesystem::path& folder) {
        auto known = folders_.find(folder);
        if (known == folders_.end()) {
            std::error_code error;
            // The weak form also accepts a folder that does not exist yet; should resolving fail,
            // the path is only tidied as text, so an entry always gets a location.
            std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
            if (error) resolved = folder.lexically_normal();
            known = folders_.emplace(folder, std::move(resolved)).first;
        }
        return known->second;
    }

    std::map<std::filesystem::path, std::filesystem::path> folders_;
};

// The null device keeps nothing: it clashes with nothing.
bool sameOutput(const OutputIdentity& first, const OutputIdentity& second) {
    // Tested before the locations, since two options that both name the null device have equal
    // ones.
    if (first.file.nullDevice || second.file.nullDevice) return false;
    return first.location == second.location || sameFile(first.file, second.file);
}

// Standard output's file, where the report goes; none where the system
// cannot tell (Windows) or when it is the null device.
std::optional<FileIdentity> standardOutputIdentity() {
#if defined(_WIN32)
    return std::nullopt;
#else
    const FileIdentity identity = identityOfDescriptor(STDOUT_FILENO);
    if (!identity.exists || identity.nullDevice) return std::nullopt;
    return identity;
#endif
}

// The default image is planned only for a run with no other output, so a
// clash is always between two options.
std::string namesOf(const PlannedOutput& first, const PlannedOutput& second) {
    return "options " + first.option + " and " + second.option;
}

// Every planned file but the sheets' image.
std::vector<PlannedOutput> outputsBesidesTheImage(const RunOptions& options) {
    std::vector<PlannedOutput> outputs;
    if (!options.bmfont.empty()) {
        outputs.push_back({"--bmfont", options.bmfont});
        // The options do not tell how many pages the font will fill, so each name that could be
        // used is claimed; an atlas has page 0 alone.
        const std::uint32_t pages = options.bmfontOptions.atlas ? 1 : largestBmfontPageCount;
        for (std::uint32_t page = 0; page < pages; ++page)
            outputs.push_back({"--bmfont", bmfontPagePath(options.bmfont, page), "a page of the bitmap font"});
    }
    if (!options.layout.empty()) outputs.push_back({"--layout", options.layout});
    if (!options.html.empty()) outputs.push_back({"--html", options.html});
    if (!options.newFont.empty()) outputs.push_back({"--write", options.newFont});
    // Read while the new font is written, and kept: no output may take it.
    if (!options.importSource.empty()) outputs.push_back({"--import", options.importSource, "", true});
    if (!options.addSource.empty()) outputs.push_back({"--add", options.addSource, "", true});
    return outputs;
}

// An -o file wins even beside --check or other outputs. Without it, one written entry is enough to
// drop the default: --html alone gives no image, while read-only entries do not count.
std::filesystem::path sheetImageBesides(const RunOptions& options, const std::vector<PlannedOutput>& others) {
    if (!options.output.empty()) return options.output;
    if (options.check || options.info) return {};
    for (const PlannedOutput& other : others)
        if (!other.readOnly) return {};
    return "out.dds";
}

}  // namespace

std::filesystem::path sheetImageOf(const RunOptions& options) {
    // Pages named by descriptors can be left out here: they are read-only and could not change the
    // choice.
    return sheetImageBesides(options, outputsBesidesTheImage(options));
}

std::vector<PlannedOutput> plannedOutputs(const RunOptions& options) {
    std::vector<PlannedOutput> outputs = outputsBesidesTheImage(options);
    const std::filesystem::path image = sheetImageBesides(options, outputs);
    // An empty option marks the default image, which the clash message then words differently.
    if (!image.empty()) outputs.insert(outputs.begin(), {options.output.empty() ? "" : "-o", image});
    // The pages the descriptors read name, kept as the descriptors are.
    const struct {
        const char* option;
        const std::filesystem::path& source;
        const char* partOf;
    } readers[] = {{"--import", options.importSource, "a page --import reads"},
                   {"--add", options.addSource, "a page --add reads"}};
    for (const auto& reader : readers) {
        if (reader.source.empty()) continue;
        for (std::filesystem::path& page : pagesNamedBy(reader.source))
            outputs.push_back({reader.option, std::move(page), reader.partOf, true});
    }
    return outputs;
}

MaybeFailure findOutputClash(const std::vector<PlannedOutput>& outputs) {
    IdentityFinder finder;
    std::vector<OutputIdentity> identities;
    identities.reserve(outputs.size());
    // Identities keep the order of the outputs, so one index serves both lists below.
    for (const PlannedOutput& output : outputs) identities.push_back(finder.of(output.path));

    if (const std::optional<FileIdentity> report = standardOutputIdentity()) {
        for (std::size_t index = 0; index < outputs.size(); ++index) {
            // Standard output has no path to compare, only a file identity. Read-only entries are
            // tested too, so a report redirected into the --import file is refused.
            if (!sameFile(identities[index].file, *report)) continue;
            const PlannedOutput& named = outputs[index];
            return runFailure((named.option.empty() ? std::string("the default image") : "option " + named.option) +
                   " names standard output, where the report goes: '" + named.path.string() + "'");
        }
    }
    for (std::size_t first = 0; first < outputs.size(); ++first) {
        for (std::size_t second = first + 1; second < outputs.size(); ++second) {
            // One option's own files never share a name.
            if (outputs[first].option == outputs[second].option) continue;
            if (!sameOutput(identities[first], identities[second])) continue;
            // Prefers the entry that can say what it is part of. If -o names the same file as page
            // 0 of --bmfont, the second entry is shown, with "(a page of the bitmap font)"; if the
            // second is an option's own file, the first is shown.
            const PlannedOutput& shown = outputs[outputs[second].partOf.empty() ? first : second];
            return runFailure(namesOf(outputs[first], outputs[second]) + " name the same file '" + shown.path.string() + "'" +
                   (shown.partOf.empty() ? "" : " (" + shown.partOf + ")"));
        }
    }
    return {};
}

}  // namespace fontsheet
