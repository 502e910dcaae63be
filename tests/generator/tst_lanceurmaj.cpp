/*
 * Checks that lancerMiseAJour finds a program in the working directory before PATH, runs it with
 * the caller's environment and working directory, and returns only after it ends, without letting
 * the event loop run. init moves into a temporary working directory and puts a temporary folder at
 * the head of PATH; cleanup restores both and deletes what was planted. Each data row plants
 * programs with ecrireTemoin and names the label the trace file should start with, or none if
 * nothing should run.
 */
#include "lanceurmaj.h"
#include "temoinmaj.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestLanceurMaj : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lance_data();
    void lance();
    void bloqueLaBoucleJusquALaFin();

private:
    QTemporaryDir travail;
    QTemporaryDir chemin;
    QTemporaryDir traces;
    QString dossierInitial;
    QByteArray pathInitial;
};

void TestLanceurMaj::init()
{
    // The three folders are members, so every test function shares them; init only checks that
    // they were created.
    QVERIFY(travail.isValid() && chemin.isValid() && traces.isValid());
    dossierInitial = QDir::currentPath();
    pathInitial = qgetenv("PATH");
    QVERIFY(QDir::setCurrent(travail.path()));
    // Only chemin, /usr/bin and /bin are searched, so a program found through PATH can come only
    // from chemin.
    qputenv("PATH", QFile::encodeName(chemin.path()) + ":/usr/bin:/bin");
    // lance expects this value as the fourth trace line, which shows the environment reached the
    // program.
    qputenv("QUORVEL_TEMOIN", "environnement transmis");
}

void TestLanceurMaj::cleanup()
{
    QDir::setCurrent(dossierInitial);
    qputenv("PATH", pathInitial);
    // Removing the planted files and the trace lets the next row start with nothing planted;
    // removing a file that is not there has no effect.
    QFile::remove(QDir(travail.path()).filePath("tarnwick"));
    QFile::remove(QDir(chemin.path()).filePath("tarnwick"));
    QFile::remove(QDir(traces.path()).filePath("trace"));
}

// InterpreteManquant plants an executable program and then overwrites its content with a script
// whose interpreter does not exist, so starting it fails.
enum Present { Absent, Executable, NonExecutable, InterpreteManquant };

void TestLanceurMaj::lance_data()
{
    QTest::addColumn<int>("dansDossier");
    // Present values travel as int and are compared with the enum inside preparer.
    QTest::addColumn<int>("surPath");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<QString>("modeleDossier");

    // modeleDossier: a working directory of its own, made from this template
    // under the temporary folder; a shell would split or expand such a path.
    const struct { const char *nom; Present dossier, path; const char *attendu, *modele; } cases[] = {
        {"nowhere", Absent, Absent, "", ""},
        {"working directory", Executable, Absent, "dossier", ""},
        {"PATH", Absent, Executable, "path", ""},
        {"working directory first", Executable, Executable, "dossier", ""},
        {"not executable here, PATH", NonExecutable, Executable, "path", ""},
        {"not executable anywhere", NonExecutable, NonExecutable, "", ""},
        {"start fails", InterpreteManquant, Absent, "", ""},
        {"shell characters in working directory", Executable, Absent, "dossier", "a b;'$x-XXXXXX"},
    };
    for (const auto &c : cases)
        QTest::newRow(c.nom) << int(c.dossier) << int(c.path) << QString(c.attendu) << QString(c.modele);
}

void TestLanceurMaj::lance()
{
    QFETCH(int, dansDossier);
    QFETCH(int, surPath);
    QFETCH(QString, attendu);
    QFETCH(QString, modeleDossier);

    // propre keeps the custom directory alive until lance returns; cleanup then restores the
    // original working directory.
    std::unique_ptr<QTemporaryDir> propre;
    QString dossier = travail.path();
    if (!modeleDossier.isEmpty()) {
        propre = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(modeleDossier));
        QVERIFY(propre->isValid());
        dossier = propre->path();
        QVERIFY(QDir::setCurrent(dossier));
    }

    const QString trace = QDir(traces.path()).filePath("trace");
    const auto preparer = [&](int etat, const QString &ou, const QString &label) {
        if (etat != Absent)
            ecrireTemoin(ou, label, trace, etat != NonExecutable);
        if (etat == InterpreteManquant) {
            QFile f(QDir(ou).filePath("tarnwick"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/nonexistent/interpreter\n");
        }
    };
    // Both places write to the same trace, so the label shows which program ran; in "not
    // executable here, PATH" the working-directory file is skipped and "path" is expected.
    preparer(dansDossier, dossier, "dossier");
    preparer(surPath, chemin.path(), "path");

    lancerMiseAJour();

    const QStringList lignes = lireTrace(trace);
    if (attendu.isEmpty()) {
        QVERIFY(lignes.isEmpty());
        return;
    }
    // For "working directory first" this gives {"dossier", "0", canonical working directory,
    // "environnement transmis"}; the canonical form keeps symbolic links in the temporary path
    // from causing a mismatch.
    const QStringList attendues = {attendu, "0", QDir(dossier).canonicalPath(),
                                   "environnement transmis"};
    QCOMPARE(lignes, attendues);
}

void TestLanceurMaj::bloqueLaBoucleJusquALaFin()
{
    const QString trace = QDir(traces.path()).filePath("trace");
    ecrireTemoin(travail.path(), "dossier", trace);
    bool evenementTraite = false;
    // A zero-delay timer fires only once the event loop processes events.
    QTimer::singleShot(0, [&] { evenementTraite = true; });

    lancerMiseAJour();

    // The stand-in writes its trace only after a pause, just before it ends.
    QCOMPARE(lireTrace(trace).value(0), QStringLiteral("dossier"));
    // The flag is still false, so lancerMiseAJour did not process events while it waited.
    QVERIFY(!evenementTraite);
    // QTRY_VERIFY processes events, so the queued timer now fires.
    QTRY_VERIFY(evenementTraite);
}

// The GUI-less main creates a QCoreApplication, which the timer needs.
QTEST_GUILESS_MAIN(TestLanceurMaj)
#include "tst_lanceurmaj.moc"
