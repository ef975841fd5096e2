// Sums the results of every suite (ctest JUnit XML, Vitest JSON, *.count files)
// and prints the closing line. Exits non-zero when anything failed or a suite is missing.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const dossier = process.argv[2];
const attendus = ['ctest.xml', 'ctest-windows.xml', 'installeur.count', 'unit.json', 'e2e.json', 'tsc.count', 'couches.count'];
let passed = 0;
let failed = 0;
// The failures, first line of their message each: printed just above the closing line, so that a
// run's last lines tell what failed first.
const echecs = [];
// followed by the first place in the project's own tests it points to.
const premiereLigne = (t) => {
  const lignes = String(t ?? '').replace(/\u001b\[[0-9;]*m/g, '').split('\n').map((l) => l.trim()).filter((l) => l);
  const lieu = lignes.map((l) => /(tests\/[^\s():]+:\d+|web\/[^\s():]+:\d+)/.exec(l)?.[1]).find((l) => l);
  return (lignes[0] ?? '') + (lieu ? ` (${lieu})` : '');
};
const present = new Set(readdirSync(dossier));

for (const nom of attendus) {
  if (!present.has(nom)) {
    console.log(`Suite sans résultat : ${nom}`);
    failed += 1;
  }
}
for (const nom of present) {
  const texte = readFileSync(join(dossier, nom), 'utf8');
  if (nom.endsWith('.xml')) {
    const m = /<testsuite\b[^>]*>/.exec(texte);
    const attr = (n) => Number((new RegExp(`\\b${n}="(\\d+)"`).exec(m?.[0] ?? '') ?? [])[1] ?? 0);
    const total = attr('tests');
    const ko = attr('failures') + attr('errors');
    const sautes = attr('skipped') + attr('disabled');
    passed += total - ko - sautes;
    failed += ko;
    for (const cas of texte.matchAll(/<testcase\b[^>]*\bname="([^"]*)"[^>]*>([\s\S]*?)<\/testcase>/g)) {
      if (/<(failure|error)\b/.test(cas[2])) echecs.push(`${nom} › ${cas[1]}`);
    }
  } else if (nom.endsWith('.json')) {
    const r = JSON.parse(texte);
    passed += r.numPassedTests ?? 0;
    failed += r.numFailedTests ?? 0;
    // A file that failed to load counts as a failure even with no test in it.
    for (const f of r.testResults ?? []) {
      const fichier = String(f.name ?? '').split('/').slice(-2).join('/');
      if (f.status === 'failed' && (f.assertionResults ?? []).every((a) => a.status !== 'failed')) {
        failed += 1;
        echecs.push(`${fichier} : ${premiereLigne(f.message)}`);
      }
      for (const a of f.assertionResults ?? []) {
        if (a.status === 'failed') echecs.push(`${fichier} › ${a.title} : ${premiereLigne(a.failureMessages?.[0])}`.slice(0, 400));
      }
    }
  } else if (nom.endsWith('.count')) {
    const r = JSON.parse(texte);
    passed += r.passed;
    failed += r.failed;
  }
}
if (echecs.length > 0) {
  console.log(`== Échecs (${echecs.length}), dans l'ordre des suites :`);
  for (const e of echecs.slice(0, 20)) console.log('- ' + e);
  if (echecs.length > 20) console.log(`- … et ${echecs.length - 20} autre(s)`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
