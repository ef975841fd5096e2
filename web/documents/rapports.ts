// Shell documents: the dashboard's synthesis report and the audit journal document.
import { MODULES } from '../modules';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { Fiche } from '../modules/modele';
import type { Structure } from '../settings/structure';
import type { EntreeJournal } from '../store/journal';
import type { OptionsDocument } from './definition';
import { dateDuJour, formaterIndicateur } from '../commun/format';
import type { Orientation } from './page';

export const CODE_PRODUIT = IDENTITE_APPLICATION.prefixeHwid;

export function nomFichierSynthese(o: Orientation): string {
  return `Synthese-${CODE_PRODUIT.toLowerCase()}-${o}.pdf`;
}

export function nomFichierJournal(o: Orientation): string {
  return `Journal-Audit-SHA256-${CODE_PRODUIT.toLowerCase()}-${o}.pdf`;
}

const vrai = (v: unknown) => v === true || v === 1 || v === 'true';

/** Synthesis report from every module's records (training records left out). */
export function composerRapportSynthese(
  tables: Record<string, Fiche[]>,
  structure: Structure,
  collaborateur: boolean,
  orientation: Orientation = 'portrait',
): OptionsDocument {
  const devise = structure.devise || 'FCFA';
  let total = 0;
  const lignes = MODULES.map((m) => {
    const fiches = (tables[m.table] ?? tables[m.id] ?? []).filter((f) => !vrai(f.est_formation));
    total += fiches.length;
    const reelles = fiches.filter((f) => !vrai(f.est_exemple));
    const base = reelles.length > 0 ? reelles : fiches;
    const indicateurs =
      m.indicateurs.length === 0 ? '—' : m.indicateurs.map((i) => `${i.libelle} : ${formaterIndicateur(i, i.formule(base), devise)}`).join(' · ');
    return [m.nom, m.objetCentral, String(fiches.length), indicateurs];
  });
  return {
    titre: 'Rapport de synthèse — ' + structure.nomOrganisme,
    sousTitre: `${IDENTITE_APPLICATION.nom} (v${IDENTITE_APPLICATION.version})`,
    reference: 'SYN-' + CODE_PRODUIT,
    dateDocument: dateDuJour(),
    structure,
    orientation,
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: structure.nomOrganisme },
      { libelle: 'Appareil', valeur: collaborateur ? 'Équipe Wi-Fi' : 'Local' },
      { libelle: 'Total enregistrements', valeur: total + ' dossier(s)' },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    alignements: ['left', 'left', 'right', 'left'],
    lignes,
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(total), ''],
    signable: true,
  };
}

/** Instant as the journal screen shows it: "T" replaced by a space, to the second. */
export function horodatageJournal(iso: string): string {
  return String(iso ?? '').replace('T', ' ').slice(0, 19);
}

/** Audit journal document of the loaded entries, in screen order. */
export function composerDocumentJournal(
  entrees: EntreeJournal[],
  messageVerification: string,
  structure: Structure,
  orientation: Orientation = 'landscape',
): OptionsDocument {
  return {
    titre: "Journal d'audit chaîné SHA-256",
    sousTitre: messageVerification || `${entrees.length} opération(s) horodatées et scellées`,
    reference: 'AUD-' + CODE_PRODUIT,
    dateDocument: dateDuJour(),
    structure,
    orientation,
    entetes: ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
    alignements: ['left', 'left', 'left', 'left', 'left'],
    lignes: entrees.map((e) => [horodatageJournal(e.horodatage), e.utilisateur, e.action, e.cible, String(e.hash_courant ?? '').slice(0, 16)]),
    signable: true,
  };
}
