// Benchmarks of the URL parser.
//
// Scaling: a data: URL, a path of "../" segments and a long query, each at
// lengths growing by 10x. The "per_byte" counter is the time per input byte;
// linear-time parsing keeps it flat across lengths.
//
// Throughput: a few hundred URLs like the ones the window sees (portal pages,
// Google sign-in redirects with long queries, gstatic assets), parsed by this
// library, by GLib's g_uri_parse and by libcurl's curl_url. The last two parse
// RFC 3986, not the URL Standard: they are only a speed reference. The ratio
// ours / fastest reference is printed at the end (below 1 means faster); see
// run_interleaved_ratio for how it is measured, and count-instructions.sh
// for the same comparison in instructions, which do not vary between runs.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "url/url.hpp"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

// ---- scaling ---------------------------------------------------------------

void run_scaling(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        auto u = url::parse(input);
        if (!u)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(u);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
    state.counters["per_byte"] = benchmark::Counter(
        static_cast<double>(input.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Scaling_DataUrl(benchmark::State& state) {
    std::string input = "data:text/plain;base64,";
    const auto n = static_cast<std::size_t>(state.range(0));
    input.reserve(input.size() + n);
    for (std::size_t i = 0; i < n; ++i)
        input += "QUJDRA=="[i % 8];
    run_scaling(state, input);
}
// 10 MiB / 1000 up to 10 MiB in 10x steps.
BENCHMARK(BM_Scaling_DataUrl)->Arg(10486)->Arg(104858)->Arg(1048576)->Arg(10485760)->Unit(benchmark::kMillisecond);

void BM_Scaling_DotDotPath(benchmark::State& state) {
    std::string input = "https://tavrinai.com/a/b/c/";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        input += "../";
    run_scaling(state, input);
}
// 100 to 100,000 segments in 10x steps.
BENCHMARK(BM_Scaling_DotDotPath)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Scaling_Query(benchmark::State& state) {
    std::string input = "https://tavrinai.com/search?";
    const auto n = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; input.size() < n + 28; ++i)
        input += i % 7 == 0 ? "&k=v%20w" : "x";
    run_scaling(state, input);
}
// 1 MiB / 1000 up to 1 MiB in 10x steps.
BENCHMARK(BM_Scaling_Query)->Arg(1049)->Arg(10486)->Arg(104858)->Arg(1048576)->Unit(benchmark::kMillisecond);

// ---- throughput ------------------------------------------------------------

// Deterministic pseudo-random numbers so every run sees the same set.
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    std::string token(std::size_t n,
                      const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") {
        const std::string_view a(alphabet);
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t += a[next() % a.size()];
        return t;
    }
};

// Appends each piece to s (avoids chains of operator+ on temporaries).
template <typename... Pieces> void add(std::string& s, const Pieces&... pieces) {
    (s.append(pieces), ...);
}

const std::vector<std::string>& realistic_urls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> v;
        Lcg r;
        const char* sections[] = {"courses", "lessons", "assignments", "grades", "messages", "calendar", "profile"};
        for (int i = 0; i < 150; ++i) {
            std::string u = "https://tavrinai.com/";
            add(u, sections[r.next() % 7], "/", std::to_string(r.next() % 100000));
            if (r.next() % 2)
                add(u, "/unit-", std::to_string(r.next() % 40), "/", r.token(8));
            if (r.next() % 3 == 0)
                add(u, "?tab=notes&lang=ar&page=", std::to_string(r.next() % 20));
            if (r.next() % 5 == 0)
                add(u, "#section-", std::to_string(r.next() % 9));
            v.push_back(std::move(u));
        }
        for (int i = 0; i < 100; ++i) {
            std::string u;
            if (i % 4 == 0) {
                add(u,
                    "https://accounts.google.com/v3/signin/"
                    "identifier?continue=https%3A%2F%2Faccounts.google.com%2Fo%2F",
                    "oauth2%2Fauth%3Fclient_id%3D", r.token(40), "%26state%3D", r.token(48),
                    "&flowName=GeneralOAuthFlow&dsh=S", std::to_string(r.next()), "%3A", r.token(24),
                    "&ifkv=", r.token(80), "&theme=glif&ddm=0");
            } else {
                add(u, "https://accounts.google.com/o/oauth2/v2/auth?client_id=", std::to_string(100000000 + r.next()),
                    "-", r.token(32, "abcdefghijklmnopqrstuvwxyz0123456789"),
                    ".apps.googleusercontent.com&redirect_uri=https%3A%2F%2Ftavrinai.com%2Fauth%2Fgoogle%2Fcallback",
                    "&response_type=code&scope=openid%20email%20profile&access_type=online&state=", r.token(64),
                    "&nonce=", r.token(32), "&prompt=select_account&include_granted_scopes=true");
            }
            v.push_back(std::move(u));
        }
        const char* hosts[] = {"fonts.gstatic.com", "www.gstatic.com", "ssl.gstatic.com", "lh3.gstatic.com"};
        for (int i = 0; i < 100; ++i) {
            std::string u = "https://";
            u += hosts[r.next() % 4];
            switch (r.next() % 3) {
            case 0: add(u, "/s/roboto/v30/", r.token(22), ".woff2"); break;
            case 1: add(u, "/images/branding/product/1x/", r.token(10), "_32dp.png"); break;
            default:
                add(u, "/_/mss/boq-identity/_/js/k=boq-identity.AccountsSignInUi.en.", r.token(11),
                    ".es5.O/am=", r.token(30), "/d=1/rs=", r.token(34), "/m=identifierview");
                break;
            }
            v.push_back(std::move(u));
        }
        return v;
    }();
    return urls;
}

std::int64_t total_bytes(const std::vector<std::string>& urls) {
    std::int64_t n = 0;
    for (const auto& u : urls)
        n += static_cast<std::int64_t>(u.size());
    return n;
}

// Each parser's pass over the whole set. Not inlined, so that a profiler can
// name them.
[[gnu::noinline]] void parse_set_ours(const std::vector<std::string>& urls) {
    for (const auto& s : urls) {
        auto u = url::parse(s);
        benchmark::DoNotOptimize(u);
    }
}

[[gnu::noinline]] void parse_set_glib(const std::vector<std::string>& urls) {
    for (const auto& s : urls) {
        GUri* u = g_uri_parse(s.c_str(), G_URI_FLAGS_NONE, nullptr);
        benchmark::DoNotOptimize(u);
        if (u != nullptr)
            g_uri_unref(u);
    }
}

// curl_url_set re-parses into one handle, which is how it is meant to be used.
[[gnu::noinline]] void parse_set_curl(CURLU* h, const std::vector<std::string>& urls) {
    for (const auto& s : urls) {
        const CURLUcode rc = curl_url_set(h, CURLUPART_URL, s.c_str(), 0);
        benchmark::DoNotOptimize(rc);
    }
}

void set_throughput_counters(benchmark::State& state, const std::vector<std::string>& urls) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(urls.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(urls));
}

// One figure per parser for the console; the ratio comes from the
// interleaved rounds in main, which a busy machine disturbs far less.
void BM_Throughput_Ours(benchmark::State& state) {
    const auto& urls = realistic_urls();
    for (auto _ : state)
        parse_set_ours(urls);
    set_throughput_counters(state, urls);
}
BENCHMARK(BM_Throughput_Ours);

void BM_Throughput_GLib_g_uri_parse(benchmark::State& state) {
    const auto& urls = realistic_urls();
    for (auto _ : state)
        parse_set_glib(urls);
    set_throughput_counters(state, urls);
}
BENCHMARK(BM_Throughput_GLib_g_uri_parse);

void BM_Throughput_Curl_curl_url(benchmark::State& state) {
    const auto& urls = realistic_urls();
    CURLU* h = curl_url();
    for (auto _ : state)
        parse_set_curl(h, urls);
    curl_url_cleanup(h);
    set_throughput_counters(state, urls);
}
BENCHMARK(BM_Throughput_Curl_curl_url);

// ---- the ratio: interleaved rounds -----------------------------------------
//
// On a shared machine the load changes from second to second, so timing the
// three parsers one after the other compares them under different loads.
// Here every round times all three, one right after the other (the order
// turns each round), so each round's ratio is taken under one load. Within
// a round each parser gets several passes over the set and keeps its fastest
// (a pass that was interrupted is only ever slower). The figure reported is
// the median of the per-round ratios, with the quartiles to show the spread.

enum Parser { kOurs, kGLib, kCurl, kParsers };
constexpr const char* kParserNames[kParsers] = {"ours", "g_uri_parse", "curl_url"};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double quantile_of(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void run_interleaved_ratio(int rounds, int passes) {
    const auto& urls = realistic_urls();
    CURLU* h = curl_url();
    auto one_pass = [&](int parser) {
        const auto t0 = std::chrono::steady_clock::now();
        switch (parser) {
        case kOurs: parse_set_ours(urls); break;
        case kGLib: parse_set_glib(urls); break;
        default: parse_set_curl(h, urls); break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0).count();
    };
    for (int p = 0; p < kParsers; ++p)
        one_pass(p);   // warm-up
    std::vector<double> ns_per_url[kParsers];
    std::vector<double> ratio_fastest, ratio_glib, ratio_curl;
    for (int r = 0; r < rounds; ++r) {
        double best[kParsers];
        for (int k = 0; k < kParsers; ++k) {
            const int p = (r + k) % kParsers;
            best[p] = one_pass(p);
            for (int i = 1; i < passes; ++i)
                best[p] = std::min(best[p], one_pass(p));
        }
        for (int p = 0; p < kParsers; ++p)
            ns_per_url[p].push_back(best[p] / static_cast<double>(urls.size()));
        ratio_fastest.push_back(best[kOurs] / std::min(best[kGLib], best[kCurl]));
        ratio_glib.push_back(best[kOurs] / best[kGLib]);
        ratio_curl.push_back(best[kOurs] / best[kCurl]);
    }
    curl_url_cleanup(h);

    std::printf(
        "\nThroughput on %zu URLs, %d interleaved rounds of %d passes each (median of the rounds' fastest pass):\n",
        urls.size(), rounds, passes);
    for (int p = 0; p < kParsers; ++p)
        std::printf("  %-12s %7.1f ns per URL\n", kParserNames[p], median_of(ns_per_url[p]));
    std::printf("  ours / g_uri_parse %.3f, ours / curl_url %.3f (medians of per-round ratios)\n",
                median_of(ratio_glib), median_of(ratio_curl));
    std::printf("Ratio ours / fastest reference: %.3f (quartiles %.3f .. %.3f)\n", median_of(ratio_fastest),
                quantile_of(ratio_fastest, 0.25), quantile_of(ratio_fastest, 0.75));
}

// For bench/url/count-instructions.sh: one warm-up pass, then `passes`
// passes of one parser and nothing else. Callgrind collects only between the
// two toggles (it is started with --collect-atstart=no); outside valgrind
// the toggles do nothing.
int run_for_instruction_count(const std::string& parser, int passes) {
    const auto& urls = realistic_urls();
    CURLU* h = curl_url();
    auto pass = [&] {
        if (parser == "ours")
            parse_set_ours(urls);
        else if (parser == "glib")
            parse_set_glib(urls);
        else
            parse_set_curl(h, urls);
    };
    if (parser != "ours" && parser != "glib" && parser != "curl") {
        std::fprintf(stderr, "unknown parser %s (ours, glib or curl)\n", parser.c_str());
        return 1;
    }
    pass();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < passes; ++i)
        pass();
    CALLGRIND_TOGGLE_COLLECT;
    curl_url_cleanup(h);
    std::printf("%zu\n", urls.size());
    return 0;
}

// Takes "--name=value" out of argv, leaving the rest for Google Benchmark.
bool take_flag(int& argc, char** argv, const char* name, std::string& value) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            value = argv[i] + prefix.size();
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

}   // namespace

// Own flags:
//   --ratio_rounds=N   interleaved rounds for the ratio (default 41; 0 skips it)
//   --ratio_passes=N   passes per parser in each round (default 5)
//   --count_only=P     for callgrind: parse the set with P (ours, glib, curl)
//                      --ratio_passes + 1 times and exit
int main(int argc, char** argv) {
    std::string value;
    int rounds = 41, passes = 5;
    if (take_flag(argc, argv, "ratio_rounds", value))
        rounds = std::max(0, std::atoi(value.c_str()));
    if (take_flag(argc, argv, "ratio_passes", value))
        passes = std::max(1, std::atoi(value.c_str()));
    if (take_flag(argc, argv, "count_only", value))
        return run_for_instruction_count(value, passes);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (rounds > 0)
        run_interleaved_ratio(rounds, passes);
    benchmark::Shutdown();
    return 0;
}
