// Holds every #include "..." of the tree to the layer graph.
//
//   corvel-include-check ROOT LAYERS LINKS
//
// LAYERS (cmake/layers.txt) names each product folder and the folders it may
// include; LINKS (written by CMake at configure time) names, for every folder
// with targets, the folders of the corvel_* libraries they link and of the
// sources they compile from elsewhere. The check fails when the two graphs
// differ for a product folder, when the layer graph has a cycle, or when a
// file includes a header of a folder outside its folder's reach (the folders
// reachable through the graph). Test, benchmark and fuzz folders are held to
// what their own targets link; they may include each other's helpers.
// Exit 0 when all holds, 1 with one line per finding, 2 on bad arguments.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// Test glue folders: any of their files may be included by any other of them.
const std::set<std::string> kGlueRoots = {"tests", "bench", "fuzz"};

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "folder: dep dep  # comment" lines; '#' starts a comment.
bool ReadGraph(const fs::path& file, Graph& graph) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "include check: cannot read %s\n", file.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "%s:%d: expected \"folder: deps\"\n", file.c_str(), number);
            return false;
        }
        auto& deps = graph[Trim(line.substr(0, colon))];
        std::istringstream words(line.substr(colon + 1));
        for (std::string dep; words >> dep;) deps.insert(dep);
    }
    return true;
}

std::string Join(const std::set<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
    return out.empty() ? "(nothing)" : out;
}

// The folder a root-relative path belongs to: its first component, or its
// first two under a glue root (tests/device).
std::string NodeOf(const std::string& relative) {
    const auto slash = relative.find('/');
    if (slash == std::string::npos) return {};
    const std::string first = relative.substr(0, slash);
    if (!kGlueRoots.count(first) || first == "fuzz") return first;
    const auto second = relative.find('/', slash + 1);
    return second == std::string::npos ? first : relative.substr(0, second);
}

std::string RootOf(const std::string& node) {
    return node.substr(0, node.find('/'));
}

std::set<std::string> Reach(const Graph& graph, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo = {from};
    while (!todo.empty()) {
        const std::string node = todo.back();
        todo.pop_back();
        const auto it = graph.find(node);
        if (it == graph.end()) continue;
        for (const auto& dep : it->second)
            if (seen.insert(dep).second) todo.push_back(dep);
    }
    return seen;
}

int CheckGraphs(const Graph& layers, const Graph& links) {
    int findings = 0;
    for (const auto& [folder, deps] : layers) {
        const auto it = links.find(folder);
        const std::set<std::string> linked =
            it == links.end() ? std::set<std::string>{} : it->second;
        std::set<std::string> productLinked;
        for (const auto& dep : linked)
            if (layers.count(dep)) productLinked.insert(dep);
        if (productLinked != deps) {
            std::printf("cmake/layers.txt: %s: %s, but its CMakeLists link %s\n", folder.c_str(),
                        Join(deps).c_str(), Join(productLinked).c_str());
            ++findings;
        }
        if (Reach(layers, folder).count(folder)) {
            std::printf("cmake/layers.txt: %s reaches itself\n", folder.c_str());
            ++findings;
        }
    }
    for (const auto& [folder, deps] : links) {
        if (!kGlueRoots.count(RootOf(folder)) && folder != "tools" && !layers.count(folder)) {
            std::printf("cmake/layers.txt: folder %s has targets but no line\n", folder.c_str());
            ++findings;
        }
    }
    return findings;
}

bool IsSource(const fs::path& p) {
    static const std::set<std::string> kExt = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
    return kExt.count(p.extension().string()) > 0;
}

struct Scan {
    int files = 0;
    int includes = 0;
    int findings = 0;
};

// Quoted includes are looked up beside the file first, then from the root.
std::string Resolve(const fs::path& root, const fs::path& file, const std::string& name) {
    for (const fs::path& base : {file.parent_path(), root}) {
        const fs::path candidate = (base / name).lexically_normal();
        if (fs::exists(candidate)) return candidate.lexically_relative(root).generic_string();
    }
    return {};  // generated (ui_*.h) or not ours
}

void CheckFile(const fs::path& root, const fs::path& file, const std::string& node,
               const std::set<std::string>& allowed, Scan& scan) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(file);
    std::string line;
    int number = 0;
    ++scan.files;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, kInclude)) continue;
        const std::string target = Resolve(root, file, m[1].str());
        const std::string targetNode = target.empty() ? std::string{} : NodeOf(target);
        if (targetNode.empty() || targetNode == node) continue;
        ++scan.includes;
        if (kGlueRoots.count(RootOf(node)) && kGlueRoots.count(RootOf(targetNode))) continue;
        if (allowed.count(targetNode)) continue;
        std::printf("%s:%d: includes %s, but %s may include only %s\n",
                    file.lexically_relative(root).c_str(), number, target.c_str(), node.c_str(),
                    Join(allowed).c_str());
        ++scan.findings;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: corvel-include-check ROOT LAYERS LINKS\n");
        return 2;
    }
    const fs::path root = fs::path(argv[1]).lexically_normal();
    Graph layers, links;
    if (!ReadGraph(argv[2], layers) || !ReadGraph(argv[3], links)) return 2;

    int findings = CheckGraphs(layers, links);

    // Product folders reach through the declared graph; test, benchmark and
    // fuzz folders through what their targets link, then the declared graph.
    Scan scan;
    std::vector<std::string> roots;
    for (const auto& [folder, deps] : layers) roots.push_back(folder);
    roots.insert(roots.end(), kGlueRoots.begin(), kGlueRoots.end());
    for (const auto& top : roots) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const std::string relative = entry.path().lexically_relative(root).generic_string();
            const std::string node = NodeOf(relative);
            const Graph& own = kGlueRoots.count(top) ? links : layers;
            const auto it = own.find(node);
            if (it == own.end()) continue;  // helpers with no target: tests/support
            std::set<std::string> allowed = it->second;
            for (const auto& dep : it->second) allowed.merge(Reach(layers, dep));
            CheckFile(root, entry.path(), node, allowed, scan);
        }
    }
    findings += scan.findings;
    if (findings > 0) {
        std::printf("%d finding(s); the graph is cmake/layers.txt\n", findings);
        return 1;
    }
    std::printf("%d files, %d includes across folders: all within the layers\n", scan.files,
                scan.includes);
    return 0;
}
