// Arbitrary bytes as an INI file, optionally followed by MARQUE and a short
// sequence of editing operations: load, edit, save, reload, save again, and
// check that the two saves agree and that the reload keeps the section order.
// The operations may also check comparerInverse against its second reading.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fichierini.h"

namespace {

const std::string_view MARQUE("\0edit", 5);
const int OPERATIONS_MAX = 16;

const std::filesystem::path &dossier()
{
    static const std::filesystem::path chemin = [] {
        std::string modele = (std::filesystem::temp_directory_path() / "fuzz-inistore-XXXXXX").string();
        if (!mkdtemp(&modele[0]))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(dossier()); });
        return std::filesystem::path(modele);
    }();
    return chemin;
}

std::string lire(const std::string &nom)
{
    std::ifstream fichier(nom, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>());
}

// Without a bracket line of its own, the header pseudo-section comes back
// first and once, whatever the order list held.
std::vector<std::string> ordreRelu(const std::vector<std::string> &ordre)
{
    std::vector<std::string> resultat{SECTION_ENTETE};
    std::copy_if(ordre.begin(), ordre.end(), std::back_inserter(resultat),
                 [](const std::string &nom) { return nom != SECTION_ENTETE; });
    return resultat;
}

// A header-named section after the first place of the order list.
bool enteteAuDela(const std::vector<std::string> &ordre)
{
    return !ordre.empty() && std::find(ordre.begin() + 1, ordre.end(), SECTION_ENTETE) != ordre.end();
}

void echec(const char *promesse)
{
    std::fprintf(stderr, "broken promise: %s\n", promesse);
    std::abort();
}

// The written form of a record, without its line feed.
std::string forme(const LigneIni &ligne)
{
    if (!ligne.cle.empty())
        return ligne.cle + "\t=\t" + ligne.valeur + (ligne.commentaire.empty() ? "" : "\t;" + ligne.commentaire);
    return ligne.commentaire.empty() ? "" : ";" + ligne.commentaire;
}

// The rules promise a stable save only for records whose written line reads
// back as one record line that is written the same again; the reader makes no
// other, but an edit can. Such edits are left out.
bool relitPareil(const LigneIni &ligne)
{
    const std::string ecrite = forme(ligne);
    if (ecrite.find('\n') != std::string::npos || !FichierIni::extraireNomSection(ecrite).empty())
        return false;
    LigneIni relue;
    FichierIni::analyserLigne(relue, ecrite);
    return forme(relue) == ecrite;
}

// Likewise for a section name and its bracket line ("[]" is a record line).
bool nomRelu(const std::string &nom)
{
    return !nom.empty() && nom.find('\n') == std::string::npos
           && FichierIni::extraireNomSection('[' + nom + ']') == nom;
}

// Decodes the operations' arguments from the bytes after the marker; an
// exhausted input reads as zeros.
class Lecture
{
public:
    explicit Lecture(std::string_view octets)
        : reste(octets)
    {
    }

    bool finie() const { return reste.empty(); }

    unsigned int octet()
    {
        if (reste.empty())
            return 0;
        const unsigned char c = static_cast<unsigned char>(reste[0]);
        reste.remove_prefix(1);
        return c;
    }

    std::string texte()
    {
        const std::size_t longueur = std::min<std::size_t>(octet(), reste.size());
        std::string resultat(reste.substr(0, longueur));
        reste.remove_prefix(longueur);
        return resultat;
    }

    // Mostly a name the document already holds, so that edits find their section.
    std::string section(const FichierIni &document)
    {
        const unsigned int choix = octet();
        if (choix % 4 < 2 && !document.ordreSections.empty())
            return document.ordreSections[choix / 4 % document.ordreSections.size()];
        if (choix % 4 == 2 && !document.sections.empty())
            return std::next(document.sections.begin(), choix / 4 % document.sections.size())->first;
        return texte();
    }

    std::string cle(const FichierIni &document, const std::string &section)
    {
        const unsigned int choix = octet();
        const auto trouvee = document.sections.find(section);
        if (choix % 2 == 0 && trouvee != document.sections.end() && !trouvee->second.empty())
            return trouvee->second[choix / 2 % trouvee->second.size()].cle;
        return texte();
    }

private:
    std::string_view reste;
};

// The first line of the section with that key, as setCommentaire would change it.
bool ligneCommentee(const FichierIni &document, const std::string &section, const std::string &cle,
                    const std::string &commentaire, LigneIni &ligne)
{
    const auto trouvee = document.sections.find(section);
    if (trouvee == document.sections.end())
        return false;
    const auto &lignes = trouvee->second;
    const auto l = std::find_if(lignes.begin(), lignes.end(), [&](const LigneIni &x) { return x.cle == cle; });
    if (l == lignes.end())
        return false;
    ligne = *l;
    ligne.commentaire = commentaire;
    return true;
}

// The second reading of comparerInverse: the buffer, padded with its last
// byte to the string's length, mirrors the string but for the last byte,
// which need only be no less than the first (as signed bytes).
bool inverseAttendu(const std::string &tampon, const std::string &texte)
{
    const std::size_t n = texte.size();
    std::string etendu = tampon.substr(0, n);
    etendu.resize(n, tampon.back());
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (etendu[i] != texte[n - 1 - i])
            return false;
    }
    return static_cast<signed char>(etendu[n - 1]) >= static_cast<signed char>(texte[0]);
}

void editer(FichierIni &document, Lecture lecture)
{
    for (int n = 0; n < OPERATIONS_MAX && !lecture.finie(); ++n) {
        const unsigned int operation = lecture.octet() % 7;
        if (operation == 6) {
            // Not an edit: the library's one free function, beside its second reading.
            const std::string tampon = lecture.texte();
            const std::string texte = lecture.texte();
            // Exactly sized, with no terminating zero, so that a read past its end is caught.
            const std::unique_ptr<char[]> exact(new char[tampon.size()]);
            std::copy(tampon.begin(), tampon.end(), exact.get());
            const bool reponse = comparerInverse(exact.get(), static_cast<std::uint32_t>(tampon.size()), texte);
            if (!tampon.empty() && !texte.empty() && reponse != inverseAttendu(tampon, texte))
                echec("comparerInverse");
            continue;
        }
        const std::string section = lecture.section(document);
        switch (operation) {
        case 0: {
            LigneIni ligne;
            FichierIni::analyserLigne(ligne, lecture.texte());
            if (relitPareil(ligne))
                document.insererLigne(section, ligne);
            break;
        }
        case 1: {
            const std::string commentaire = lecture.texte();
            if (relitPareil(LigneIni{"", "", commentaire}))
                document.ajouterCommentaire(section, commentaire);
            break;
        }
        case 2: {
            const std::string cle = lecture.cle(document, section);
            const std::string commentaire = lecture.texte();
            LigneIni changee;
            if (!ligneCommentee(document, section, cle, commentaire, changee) || relitPareil(changee))
                document.setCommentaire(section, cle, commentaire);
            break;
        }
        case 3: {
            const unsigned int position = lecture.octet() % (document.ordreSections.size() + 2);
            if (nomRelu(section))
                document.ajouterSection(section, position);
            break;
        }
        case 4:
            document.supprimerCle(section, lecture.cle(document, section));
            break;
        default:
            document.supprimerSection(section);
            break;
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    const std::string_view tout(reinterpret_cast<const char *>(donnees), taille);
    // memmem, which libFuzzer watches, so that it learns the marker.
    const void *trouvee = memmem(donnees, taille, MARQUE.data(), MARQUE.size());
    const std::size_t marque = trouvee ? static_cast<const char *>(trouvee) - tout.data() : std::string_view::npos;
    const std::string_view texteIni = tout.substr(0, marque);

    const std::string entree = (dossier() / "entree.ini").string();
    const std::string premiere = (dossier() / "premiere.ini").string();
    const std::string seconde = (dossier() / "seconde.ini").string();
    std::ofstream(entree, std::ios::binary).write(texteIni.data(), static_cast<std::streamsize>(texteIni.size()));

    FichierIni document(entree);
    if (marque != std::string_view::npos)
        editer(document, Lecture(tout.substr(marque + MARQUE.size())));
    if (!document.sauvegarder(premiere))
        echec("first save");
    FichierIni relu(premiere);
    if (!relu.sauvegarder(seconde))
        echec("second save");

    if (relu.ordreSections != ordreRelu(document.ordreSections))
        echec("section order after reload");
    // Byte for byte only where the rules allow it: lines saved under a later
    // header-named section join the section before them (and a repeated name
    // keeps only its last lines); and a field that ends in a carriage return
    // is written just before the line feed, where the reader drops it.
    const std::string texte = lire(premiere);
    if (!enteteAuDela(document.ordreSections) && texte.find("\r\n") == std::string::npos && lire(seconde) != texte)
        echec("second save differs from the first");
    return 0;
}
