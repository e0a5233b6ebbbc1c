// Writes the seed corpus of the gamelist fuzzer into the folder given as its argument: small
// gamelists of every construct, some not well-formed, some with a run as long as a walked node may
// take, each under a few piece sizes.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string game =
        "<game><path>./a.nes</path><name>A</name><image>./i/a.png</image></game>";
    // The fuzzer reads "\x01" and two bytes c, k as a long run of c.
    auto run = [](char c, unsigned char k) { return std::string("\x01") + c + char(k); };
    const std::pair<const char*, std::string> seeds[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<gameList>" + game + game + "</gameList>"},
        {"attributes",
         "<gameList><game id=\"1\" source='s'><path>./a.nes</path></game><folder><path>./f</path>"
         "</folder>" +
             game + "</gameList>"},
        {"constructs", "<!DOCTYPE gameList [ <!ENTITY x \"y\"> [n] ]><gameList><!-- c --><?pi x?>" +
                           game + "<![CDATA[ z ]]> t &amp; &#65; &#x4E2D;" + game + "</gameList>"},
        {"references", "\xEF\xBB\xBF<gameList a='&#65;&lt;'><provider>&#" + std::string(40, '0') +
                           "65;</provider>" + game + "<game/></gameList><x/>"},
        {"bad-reference", "<gameList>" + game + "<game><name>&#12</name></game></gameList>"},
        {"bad-end-tag", "<gameList><game><d><d><d></d></d></d></game></gameList x>"},
        {"long-white-space", "<gameList>" + game + run(' ', 128) + game + "</gameList>"},
        {"long-text", "<gameList>" + game + run(' ', 127) + "t" + game + "</gameList>"},
        {"long-description", "<gameList>" + game + "<game><desc>" + run('d', 100) +
                                 "</desc></game>" + game + "</gameList>"},
        {"long-attribute",
         "<gameList a='" + run('b', 128) + "&#" + run('0', 128) + "65;'>" + game + "</gameList>"},
        {"long-cdata",
         "<gameList>" + game + "<![CDATA[" + run('c', 110) + "]]>" + game + "</gameList>"},
        {"long-reference", "<gameList><x>&#x" + run('0', 128) + "41;" + run('t', 128) + "</x>" +
                               game + "</gameList>"},
    };
    // The first byte picks the piece size: a byte, a few bytes, a whole piece. A long run takes
    // pieces of about a whole one whatever it picks.
    const unsigned char pieces[] = {0, 6, 250};
    for (const auto& seed : seeds)
        for (unsigned char piece : pieces) {
            if (piece && seed.second.find('\x01') != std::string::npos) continue;
            const std::string path = dir + "/" + seed.first + "-" + std::to_string(piece);
            FILE* f = fopen(path.c_str(), "wb");
            if (!f || fputc(piece, f) == EOF ||
                fwrite(seed.second.data(), 1, seed.second.size(), f) != seed.second.size() ||
                fclose(f) != 0) {
                perror(path.c_str());
                return 1;
            }
        }
    return 0;
}
