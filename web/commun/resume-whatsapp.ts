// Short text summary of one record, sent through WhatsApp.
import { estChampKilometrage, estChampMontant, formaterValeurChamp } from './format';
import type { Champ, DefinitionModule, Fiche } from '../modules/modele';
import { nettoyerFinLibelle } from './libelles';

export const MESSAGE_WHATSAPP_FICHE = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

/** Label of a field in the summary. */
export function libelleResume(champ: Champ): string {
  if (estChampKilometrage(champ.cle, champ.libelle)) return 'Kilométrage';
  const t = nettoyerFinLibelle(champ.libelle.replace(/\([^)]*\)/g, '').replace(/\s+/g, ' ').trim());
  return t === '' ? champ.libelle : t;
}

/** First line in asterisks, then one line per amount field or field holding a value. */
export function resumeWhatsApp(module: DefinitionModule, fiche: Fiche, nomOrganisme: string, devise: string): string {
  const lignes = [`*${nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    const v = fiche[champ.cle];
    const vide = v === undefined || v === null || String(v).trim() === '';
    if (vide && !estChampMontant(champ.cle, champ.type)) continue;
    lignes.push(`- ${libelleResume(champ)} : ${formaterValeurChamp(champ, v, devise)}`);
  }
  return lignes.join('\n');
}
