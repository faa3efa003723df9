// Writes the manual pages and shell completions of the three programs from their own command
// tables, at build time, so that they never say other than --help does.
//
//   quorvel-docgen OUTPUT_DIR DATE VERSION
#include "app/command_line.h"
#include "cli/program_doc.h"
#include "docgen/man_page.h"
#include "docgen/shell_completion.h"
#include "sim/command_line.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

bool save(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    std::fprintf(stderr, "quorvel-docgen: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fputs("usage: quorvel-docgen OUTPUT_DIR DATE VERSION\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString date = QString::fromLocal8Bit(argv[2]);
    const QString version = QString::fromLocal8Bit(argv[3]);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "quorvel-docgen: cannot make %s\n", argv[1]);
        return 1;
    }
    using namespace quorvel;
    bool ok = true;
    for (const ProgramDoc& doc : {utilityDoc(), cli::quorvelctlDoc(), sim::simulatorDoc()}) {
        ok = save(out.filePath(doc.name + QStringLiteral(".1")),
                  docgen::manPage(doc, date, version)) &&
             ok;
        ok = save(out.filePath(doc.name + QStringLiteral(".bash")), docgen::bashCompletion(doc)) &&
             ok;
    }
    return ok ? 0 : 1;
}
