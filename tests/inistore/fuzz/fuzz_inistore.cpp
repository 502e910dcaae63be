// Arbitrary bytes as an INI file, optionally followed by MARQUE and a short
// sequence of operations: load, edit and look up, save, reload, save again,
// and check that the two saves agree and that the reload keeps the section
// order. After MARQUE_VIDE the document is default-built instead, and the
// file is read only by load operations. Lookups, the section count and loads
// are checked against the document as they go; the operations may also check
// comparerInverse against its second reading.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fichierini.h"

namespace {

const std::string_view MARQUE("\0edit", 5);
const std::string_view MARQUE_VIDE("\0vide", 5);  // as long as MARQUE
const int OPERATIONS_MAX = 16;

enum Operation : unsigned int {
    INSERER_LIGNE,
    AJOUTER_COMMENTAIRE,
    SET_COMMENTAIRE,
    AJOUTER_SECTION,
    SUPPRIMER_CLE,
    SUPPRIMER_SECTION,
    COMPARER_INVERSE,
    GET_LIGNE,
    GET_VALEUR,
    GET_COMMENTAIRE,
    GET_NOMBRE_SECTIONS,
    CHARGER,
    NOMBRE_OPERATIONS
};

using Sections = std::map<std::string, std::vector<LigneIni>>;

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

// The first line of the section with that key, read straight from the map;
// null when there is none.
const LigneIni *premiereLigne(const FichierIni &document, const std::string &section, const std::string &cle)
{
    const auto trouvee = document.sections.find(section);
    if (trouvee == document.sections.end())
        return nullptr;
    const auto &lignes = trouvee->second;
    const auto l = std::find_if(lignes.begin(), lignes.end(), [&](const LigneIni &x) { return x.cle == cle; });
    return l == lignes.end() ? nullptr : &*l;
}

// The first line of the section with that key, as setCommentaire would change it.
bool ligneCommentee(const FichierIni &document, const std::string &section, const std::string &cle,
                    const std::string &commentaire, LigneIni &ligne)
{
    const LigneIni *trouvee = premiereLigne(document, section, cle);
    if (!trouvee)
        return false;
    ligne = *trouvee;
    ligne.commentaire = commentaire;
    return true;
}

bool memesLignes(const LigneIni &a, const LigneIni &b)
{
    return a.cle == b.cle && a.valeur == b.valeur && a.commentaire == b.commentaire;
}

bool memesSections(const Sections &a, const Sections &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.first == y.first
               && std::equal(x.second.begin(), x.second.end(), y.second.begin(), y.second.end(), memesLignes);
    });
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

// A lookup answers a copy of the section's first line with that key and
// clears the flag; otherwise, and always for an empty key or section name,
// "ERROR" in all three fields with the flag set. Its one change: a missing
// section asked with both names non-empty gets an empty list in the map, and
// not in the order list.
void chercher(FichierIni &document, Operation operation, const std::string &section, const std::string &cle)
{
    const bool complete = !cle.empty() && !section.empty();
    const LigneIni *trouvee = complete ? premiereLigne(document, section, cle) : nullptr;
    const LigneIni attendue = trouvee ? *trouvee : LigneIni{TEXTE_ERREUR, TEXTE_ERREUR, TEXTE_ERREUR};
    Sections sectionsAttendues = document.sections;
    if (complete)
        sectionsAttendues[section];
    const std::vector<std::string> ordre = document.ordreSections;

    bool juste;
    if (operation == GET_LIGNE)
        juste = memesLignes(document.getLigne(section, cle), attendue);
    else if (operation == GET_VALEUR)
        juste = document.getValeur(section, cle) == attendue.valeur;
    else
        juste = document.getCommentaire(section, cle) == attendue.commentaire;
    if (!juste)
        echec("lookup answer");
    if (document.erreur != !trouvee)
        echec("error flag after a lookup");
    if (!memesSections(document.sections, sectionsAttendues) || document.ordreSections != ordre)
        echec("document after a lookup");
}

// A load adds to the document: the order list gains what a fresh load of
// the file holds, each section read replaces the list under its name, and
// every other section stays as it was.
void charger(FichierIni &document, const std::string &nom)
{
    const FichierIni seul(nom);
    Sections sectionsAttendues = document.sections;
    for (const auto &section : seul.sections)
        sectionsAttendues[section.first] = section.second;
    std::vector<std::string> ordreAttendu = document.ordreSections;
    ordreAttendu.insert(ordreAttendu.end(), seul.ordreSections.begin(), seul.ordreSections.end());

    if (!document.charger(nom))
        echec("load of a readable file");
    if (!memesSections(document.sections, sectionsAttendues) || document.ordreSections != ordreAttendu)
        echec("document after a load");
}

// One of the six edits. Edits whose result would not read back as it
// stands are left out, as the rules promise nothing for them.
void modifier(FichierIni &document, Operation operation, const std::string &section, Lecture &lecture)
{
    switch (operation) {
    case INSERER_LIGNE: {
        LigneIni ligne;
        FichierIni::analyserLigne(ligne, lecture.texte());
        if (relitPareil(ligne))
            document.insererLigne(section, ligne);
        break;
    }
    case AJOUTER_COMMENTAIRE: {
        const std::string commentaire = lecture.texte();
        if (relitPareil(LigneIni{"", "", commentaire}))
            document.ajouterCommentaire(section, commentaire);
        break;
    }
    case SET_COMMENTAIRE: {
        const std::string cle = lecture.cle(document, section);
        const std::string commentaire = lecture.texte();
        LigneIni changee;
        if (!ligneCommentee(document, section, cle, commentaire, changee) || relitPareil(changee))
            document.setCommentaire(section, cle, commentaire);
        break;
    }
    case AJOUTER_SECTION: {
        const unsigned int position = lecture.octet() % (document.ordreSections.size() + 2);
        if (nomRelu(section))
            document.ajouterSection(section, position);
        break;
    }
    case SUPPRIMER_CLE:
        document.supprimerCle(section, lecture.cle(document, section));
        break;
    default:
        document.supprimerSection(section);
        break;
    }
}

void editer(FichierIni &document, Lecture lecture, const std::string &entree)
{
    for (int n = 0; n < OPERATIONS_MAX && !lecture.finie(); ++n) {
        const auto operation = static_cast<Operation>(lecture.octet() % NOMBRE_OPERATIONS);
        // Only a lookup may change the flag.
        const bool drapeau = document.erreur;
        switch (operation) {
        case COMPARER_INVERSE: {
            // Not an edit: the library's one free function, beside its second reading.
            const std::string tampon = lecture.texte();
            const std::string texte = lecture.texte();
            // Exactly sized, with no terminating zero, so that a read past its end is caught.
            const std::unique_ptr<char[]> exact(new char[tampon.size()]);
            std::copy(tampon.begin(), tampon.end(), exact.get());
            const bool reponse = comparerInverse(exact.get(), static_cast<std::uint32_t>(tampon.size()), texte);
            if (!tampon.empty() && !texte.empty() && reponse != inverseAttendu(tampon, texte))
                echec("comparerInverse");
            break;
        }
        case GET_LIGNE:
        case GET_VALEUR:
        case GET_COMMENTAIRE: {
            const std::string section = lecture.section(document);
            chercher(document, operation, section, lecture.cle(document, section));
            continue;
        }
        case GET_NOMBRE_SECTIONS:
            if (document.getNombreSections() != document.ordreSections.size())
                echec("section count");
            break;
        case CHARGER:
            charger(document, entree);
            break;
        default:
            modifier(document, operation, lecture.section(document), lecture);
            break;
        }
        if (document.erreur != drapeau)
            echec("error flag after an operation other than a lookup");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    const std::string_view tout(reinterpret_cast<const char *>(donnees), taille);
    // memmem, which libFuzzer watches, so that it learns both markers; the first one counts.
    const auto chercherMarque = [&](std::string_view marque) {
        const void *trouvee = memmem(donnees, taille, marque.data(), marque.size());
        return trouvee ? static_cast<std::size_t>(static_cast<const char *>(trouvee) - tout.data())
                       : std::string_view::npos;
    };
    const std::size_t edition = chercherMarque(MARQUE);
    const std::size_t vide = chercherMarque(MARQUE_VIDE);
    const bool vierge = vide < edition;
    const std::size_t marque = std::min(edition, vide);
    const std::string_view texteIni = tout.substr(0, marque);

    const std::string entree = (dossier() / "entree.ini").string();
    const std::string premiere = (dossier() / "premiere.ini").string();
    const std::string seconde = (dossier() / "seconde.ini").string();
    std::ofstream(entree, std::ios::binary).write(texteIni.data(), static_cast<std::streamsize>(texteIni.size()));

    const auto nouveau = vierge ? std::make_unique<FichierIni>() : std::make_unique<FichierIni>(entree);
    FichierIni &document = *nouveau;
    if (document.erreur || document.nomFichier != (vierge ? std::string() : entree))
        echec("new document");
    // Default-built: the header pseudo-section and its one comment line, in the map alone.
    if (vierge && (!document.ordreSections.empty()
                   || !memesSections(document.sections, Sections{{SECTION_ENTETE, {LigneIni{"", "", ";.ini file"}}}})))
        echec("default-built document");
    if (marque != std::string_view::npos)
        editer(document, Lecture(tout.substr(marque + MARQUE.size())), entree);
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
