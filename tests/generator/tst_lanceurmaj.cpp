#include "lanceurmaj.h"
#include "temoinmaj.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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
    QVERIFY(travail.isValid() && chemin.isValid() && traces.isValid());
    dossierInitial = QDir::currentPath();
    pathInitial = qgetenv("PATH");
    QVERIFY(QDir::setCurrent(travail.path()));
    qputenv("PATH", QFile::encodeName(chemin.path()) + ":/usr/bin:/bin");
    qputenv("QUORVEL_TEMOIN", "environnement transmis");
}

void TestLanceurMaj::cleanup()
{
    QDir::setCurrent(dossierInitial);
    qputenv("PATH", pathInitial);
    QFile::remove(QDir(travail.path()).filePath("tarnwick"));
    QFile::remove(QDir(chemin.path()).filePath("tarnwick"));
    QFile::remove(QDir(traces.path()).filePath("trace"));
}

enum Present { Absent, Executable, NonExecutable, InterpreteManquant };

void TestLanceurMaj::lance_data()
{
    QTest::addColumn<int>("dansDossier");
    QTest::addColumn<int>("surPath");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("nowhere") << int(Absent) << int(Absent) << QString();
    QTest::newRow("working directory") << int(Executable) << int(Absent) << "dossier";
    QTest::newRow("PATH") << int(Absent) << int(Executable) << "path";
    QTest::newRow("working directory first") << int(Executable) << int(Executable) << "dossier";
    QTest::newRow("not executable here, PATH") << int(NonExecutable) << int(Executable) << "path";
    QTest::newRow("not executable anywhere") << int(NonExecutable) << int(NonExecutable) << QString();
    QTest::newRow("start fails") << int(InterpreteManquant) << int(Absent) << QString();
}

void TestLanceurMaj::lance()
{
    QFETCH(int, dansDossier);
    QFETCH(int, surPath);
    QFETCH(QString, attendu);

    const QString trace = QDir(traces.path()).filePath("trace");
    const auto preparer = [&](int etat, const QString &dossier, const QString &label) {
        if (etat != Absent)
            ecrireTemoin(dossier, label, trace, etat != NonExecutable);
        if (etat == InterpreteManquant) {
            QFile f(QDir(dossier).filePath("tarnwick"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/nonexistent/interpreter\n");
        }
    };
    preparer(dansDossier, travail.path(), "dossier");
    preparer(surPath, chemin.path(), "path");

    lancerMiseAJour();

    const QStringList lignes = lireTrace(trace);
    if (attendu.isEmpty()) {
        QVERIFY(lignes.isEmpty());
        return;
    }
    const QStringList attendues = {attendu, "0", QDir(travail.path()).canonicalPath(),
                                   "environnement transmis"};
    QCOMPARE(lignes, attendues);
}

void TestLanceurMaj::bloqueLaBoucleJusquALaFin()
{
    const QString trace = QDir(traces.path()).filePath("trace");
    ecrireTemoin(travail.path(), "dossier", trace);
    bool evenementTraite = false;
    QTimer::singleShot(0, [&] { evenementTraite = true; });

    lancerMiseAJour();

    // The stand-in writes its trace only after a pause, just before it ends.
    QCOMPARE(lireTrace(trace).value(0), QStringLiteral("dossier"));
    QVERIFY(!evenementTraite);
    QTRY_VERIFY(evenementTraite);
}

QTEST_GUILESS_MAIN(TestLanceurMaj)
#include "tst_lanceurmaj.moc"
