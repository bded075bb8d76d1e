// The test SQueeze encoder: a Huffman tree built with deterministic ties,
// numbered so that the root is node 0, and codes packed from the low bit up.
#include "support/sq_encoder.h"

#include <map>
#include <queue>
#include <tuple>

namespace fixture {
namespace {

// A child as the stream stores it: a node index, or -(symbol + 1) for a leaf.
struct Inner {
    int child[2];
};

constexpr unsigned char kEscape = 0x90;

}  // namespace

std::vector<int> SqRunLength(const std::string& data) {
    std::vector<int> symbols;
    std::size_t i = 0;
    while (i < data.size()) {
        unsigned char byte = static_cast<unsigned char>(data[i]);
        if (byte == kEscape) {
            symbols.insert(symbols.end(), {kEscape, 0});
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < data.size() && run < 255 && data[i + run] == data[i]) ++run;
        symbols.push_back(byte);
        if (run >= 3) {
            symbols.insert(symbols.end(), {kEscape, static_cast<int>(run)});
            i += run;
        } else {
            ++i;
        }
    }
    return symbols;
}

std::string SqueezeSymbols(const std::vector<int>& symbols, bool with_end) {
    std::vector<int> all = symbols;
    if (with_end) all.push_back(kSqEnd);

    std::map<int, long> weight;
    for (int symbol : all) ++weight[symbol];

    // Trees in the making are (weight, order, child); order breaks ties so
    // that the same input always gives the same stream.
    std::vector<Inner> built;  // temporary numbering: built[i] is node i
    using Entry = std::tuple<long, int, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    int order = 0;
    for (const auto& [symbol, count] : weight) queue.emplace(count, order++, -(symbol + 1));
    if (queue.size() == 1) {
        int leaf = std::get<2>(queue.top());
        built.push_back({{leaf, leaf}});
    } else {
        while (queue.size() > 1) {
            Entry zero = queue.top();
            queue.pop();
            Entry one = queue.top();
            queue.pop();
            built.push_back({{std::get<2>(zero), std::get<2>(one)}});
            queue.emplace(std::get<0>(zero) + std::get<0>(one), order++, static_cast<int>(built.size()) - 1);
        }
    }

    // Number the nodes breadth first from the root, which must be node 0,
    // and note each symbol's code on the way.
    std::vector<int> number(built.size(), -1);
    std::vector<int> queue_order;
    std::map<int, std::vector<int>> code;
    std::vector<std::vector<int>> path(built.size());
    int root = static_cast<int>(built.size()) - 1;
    number[root] = 0;
    queue_order.push_back(root);
    for (std::size_t at = 0; at < queue_order.size(); ++at) {
        int node = queue_order[at];
        for (int bit = 0; bit < 2; ++bit) {
            int child = built[node].child[bit];
            std::vector<int> child_path = path[node];
            child_path.push_back(bit);
            if (child < 0) {
                if (!code.count(-child - 1)) code[-child - 1] = child_path;
            } else {
                number[child] = static_cast<int>(queue_order.size());
                path[child] = child_path;
                queue_order.push_back(child);
            }
        }
    }

    std::string stream = SqWord(static_cast<int>(queue_order.size()));
    for (int node : queue_order) {
        for (int bit = 0; bit < 2; ++bit) {
            int child = built[node].child[bit];
            stream += SqWord(child < 0 ? child : number[child]);
        }
    }

    unsigned char byte = 0;
    int used = 0;
    for (int symbol : all) {
        for (int bit : code[symbol]) {
            byte = static_cast<unsigned char>(byte | (bit << used));
            if (++used == 8) {
                stream += static_cast<char>(byte);
                byte = 0;
                used = 0;
            }
        }
    }
    if (used > 0) stream += static_cast<char>(byte);
    return stream;
}

std::string Squeeze(const std::string& data) { return SqueezeSymbols(SqRunLength(data)); }

std::string SqFileHeader(const std::string& name, const std::string& original) {
    unsigned sum = 0;
    for (char c : original) sum += static_cast<unsigned char>(c);
    return std::string("\x76\xFF", 2) + SqWord(static_cast<int>(sum & 0xFFFF)) + name + std::string(1, '\0');
}

std::string SqWord(int value) {
    unsigned word = static_cast<unsigned>(value) & 0xFFFF;
    return {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
}

}  // namespace fixture
