// "Versements du jour": one row per active contract with its vehicle, driver, frequency and amount
// due; the user types what each driver paid and how, and all rows are saved at once, each through
// the same write as a single payment form (one store save and one journal entry per record).
import { useEffect, useMemo, useState } from 'preact/hooks';
import { dateDuJour, formaterMontant } from '../../commun/format';
import { messageErreur } from '../../commun/erreurs';
import { permissionsDe } from '../../accounts';
import { moduleParId } from '../../modules';
import { completerCalculs, valeursInitiales } from '../../modules/fiche';
import type { Fiche } from '../../modules/modele';
import { arrondi, nombre, texte } from '../../modules/regles';
import { referenceLibre } from '../../modules/valeurs-auto';
import {
  cleTexte,
  echeancierContrat,
  fichesRetenues,
  frequenceContrat,
  jourDeTexte,
  jourVersement,
  LIBELLES_FREQUENCE,
  numeroSemaine,
  partiesJour,
  statutPropose,
  TABLE_CONTRATS,
  texteDeJour,
  valeursDepuisContrat,
  type Jour,
} from '../../pilotage';
import { lireSaisieNumerique, NOMBRE_MAX } from '../formulaire';
import { ChampDate } from '../formulaire';
import { ecrireFiche, type ContexteEcriture, type EnvoyerMutation } from '../module';
import { useCoquille, type ContexteCoquille } from '../shell/contexte';
import { tablesCollaborateur, useTables } from './donnees';
import '../formulaire/formulaire.css';
import './pilotage.css';

const VERSEMENTS = moduleParId('module3')!;
const MODES = VERSEMENTS.champs.find((c) => c.cle === 'mode_paiement')!.options!;

interface Saisie {
  recette: string;
  verse: string;
  mode: string;
}

/** The period a payment of the day covers, from the contract's frequency. */
export function periodeDuJour(contrat: Fiche, jour: Jour): string {
  const p = partiesJour(jour);
  switch (frequenceContrat(contrat)) {
    case 'hebdomadaire':
      return `Semaine ${numeroSemaine(jour)} (versement du ${texteDeJour(jour)})`;
    case 'mensuelle':
      return `Mois ${String(p.mois).padStart(2, '0')}/${p.annee}`;
    default:
      return `Journée du ${texteDeJour(jour)}`;
  }
}

const pourcentage = (c: Fiche) => texte(c.mode_calcul).includes('Pourcentage');

/** Amount due of a row: the owner's share of the declared takings for a percentage contract, else the reference amount. */
export function montantDuLigne(contrat: Fiche, recette: number | ''): number {
  const ref = Math.max(0, arrondi(nombre(contrat.montant_versement_ref)));
  if (!pourcentage(contrat) || recette === '' || recette <= 0) return ref;
  const pct = nombre(contrat.part_proprietaire_pct);
  return pct > 0 ? arrondi((recette * pct) / 100) : ref;
}

/** The payment record of one row, as the payment form would save it. */
export function versementDuJour(contrat: Fiche, jour: Jour, aujourdhui: string, recette: number | '', verse: number, mode: string): Fiche {
  const attendu = montantDuLigne(contrat, recette);
  const valeurs: Fiche = {
    ...valeursInitiales(VERSEMENTS),
    ...valeursDepuisContrat(contrat),
    numero_contrat: texte(contrat.numero_contrat).trim(),
    periode_concernee: periodeDuJour(contrat, jour),
    date_versement: texteDeJour(jour),
    date_enregistrement: aujourdhui,
    recette_declaree: recette === '' ? 0 : recette,
    montant_attendu: attendu,
    montant_verse: verse,
    mode_paiement: mode,
    ...(statutPropose(attendu, verse) ?? {}),
  };
  return { ...completerCalculs(VERSEMENTS, valeurs), est_exemple: false };
}

const cleBrouillonJour = (formation: boolean) => 'talmek-draft-versements-jour-' + (formation ? 'form' : 'op');

/** The lines typed and not yet saved, with their date; null when there are none (or no storage). */
function lireBrouillonJour(formation: boolean): { date: string; saisies: Record<string, Saisie> } | null {
  try {
    const b = JSON.parse(localStorage.getItem(cleBrouillonJour(formation)) ?? 'null') as unknown;
    if (!b || typeof b !== 'object') return null;
    const { date, saisies } = b as { date?: unknown; saisies?: unknown };
    if (typeof date !== 'string' || !saisies || typeof saisies !== 'object') return null;
    const lues: Record<string, Saisie> = {};
    for (const [id, v] of Object.entries(saisies as Record<string, unknown>)) {
      const l = v as Partial<Record<keyof Saisie, unknown>>;
      if (l && typeof l.recette === 'string' && typeof l.verse === 'string' && typeof l.mode === 'string') lues[id] = { recette: l.recette, verse: l.verse, mode: l.mode };
    }
    return { date, saisies: lues };
  } catch {
    return null;
  }
}

function ecrireBrouillonJour(formation: boolean, date: string, saisies: Record<string, Saisie>): void {
  try {
    const tapees = Object.values(saisies).some((s) => s.verse.trim() !== '' || s.recette.trim() !== '');
    if (tapees) localStorage.setItem(cleBrouillonJour(formation), JSON.stringify({ date, saisies }));
    else localStorage.removeItem(cleBrouillonJour(formation));
  } catch {
    // No storage: the lines live as long as the screen.
  }
}

/** Payments dated `jour`, by contract key: how many and their total. */
export function versementsDuJour(versements: readonly Fiche[], jour: Jour | null): Map<string, { nombre: number; total: number }> {
  const parContrat = new Map<string, { nombre: number; total: number }>();
  if (jour === null) return parContrat;
  for (const v of versements) {
    if (jourVersement(v) !== jour) continue;
    const cle = cleTexte(v.numero_contrat);
    const d = parContrat.get(cle) ?? { nombre: 0, total: 0 };
    d.nombre++;
    d.total = arrondi(d.total + nombre(v.montant_verse));
    parContrat.set(cle, d);
  }
  return parContrat;
}

function mutationCollaborateur(c: ContexteCoquille): EnvoyerMutation | undefined {
  return (c as ContexteCoquille & { liaison?: { envoyerMutation?: EnvoyerMutation } }).liaison?.envoyerMutation;
}

export function EcranVersementsJour() {
  const c = useCoquille();
  // In training mode the rows are this device's training contracts and the saves training records.
  const formation = c.modeFormation;
  const { tables, recharger } = useTables(formation ? undefined : tablesCollaborateur(c), formation);
  const { peutEcrire } = permissionsDe(c.compte?.role ?? 'lecteur');
  const devise = c.identite.devise;
  // What was typed and not yet saved is kept on the device, like a form's draft: a reload or a
  // closed window does not lose it, and a line leaves it as soon as its payment is saved.
  const [brouillon] = useState(() => lireBrouillonJour(formation));
  const [date, setDate] = useState(brouillon?.date ?? dateDuJour());
  const [saisies, setSaisies] = useState<Record<string, Saisie>>(brouillon?.saisies ?? {});
  useEffect(() => ecrireBrouillonJour(formation, date, saisies), [formation, date, saisies]);
  const [message, setMessage] = useState('');
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [enCours, setEnCours] = useState(false);
  const jour = jourDeTexte(date);
  const envoyer = mutationCollaborateur(c);
  const ecriturePossible = peutEcrire && (formation || !c.collaborateur || !!envoyer);

  const contrats = useMemo(
    () =>
      (formation ? (tables?.[TABLE_CONTRATS] ?? []) : fichesRetenues(tables?.[TABLE_CONTRATS]))
        .filter((f) => texte(f.statut) === 'Actif' && (jour === null || (echeancierContrat(f).debut ?? -Infinity) <= jour))
        .sort((a, b) => texte(a.numero_contrat).localeCompare(texte(b.numero_contrat), 'fr')),
    [tables, jour, formation],
  );

  // What is already recorded on that day for each contract: after a save, a reload or a second
  // visit the user sees which lines are done before typing them again.
  const dejaVerses = useMemo(
    () => versementsDuJour(formation ? (tables?.[VERSEMENTS.table] ?? []) : fichesRetenues(tables?.[VERSEMENTS.table]), jour),
    [tables, jour, formation],
  );

  const saisie = (id: string): Saisie => saisies[id] ?? { recette: '', verse: '', mode: MODES[0]! };
  const changer = (id: string, champ: keyof Saisie, valeur: string) => {
    setSaisies((s) => ({ ...s, [id]: { ...saisie(id), ...s[id], [champ]: valeur } }));
    setErreurs((e) => {
      const { [id]: _retire, ...reste } = e;
      return reste;
    });
  };

  const lignesSaisies = contrats.filter((f) => saisie(texte(f.id)).verse.trim() !== '');
  // Only amounts that can be saved count in the total (a wrong line is refused at saving).
  const total = lignesSaisies.reduce((s, f) => {
    const v = lireSaisieNumerique(saisie(texte(f.id)).verse, 'montant');
    return v !== '' && v >= 0 && v <= NOMBRE_MAX ? s + v : s;
  }, 0);

  const enregistrer = async () => {
    setMessage('');
    if (!ecriturePossible) return setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
    if (jour === null) return setMessage('Indiquez une date de versement valide (JJ/MM/AAAA).');
    if (lignesSaisies.length === 0) return setMessage('Saisissez au moins un montant versé.');
    const nouvellesErreurs: Record<string, string> = {};
    const aEcrire: { id: string; fiche: Fiche }[] = [];
    // The rows are made in the same instant: each gets a reference of its own, none already used.
    const references = new Set((tables?.[VERSEMENTS.table] ?? []).map((v) => texte(v.reference_versement)));
    for (const f of lignesSaisies) {
      const id = texte(f.id);
      const s = saisie(id);
      const verse = lireSaisieNumerique(s.verse, 'montant');
      const recette = lireSaisieNumerique(s.recette, 'montant');
      if (verse === '' || verse < 0) nouvellesErreurs[id] = 'Le montant versé doit être un nombre positif ou nul.';
      else if (recette !== '' && recette < 0) nouvellesErreurs[id] = 'La recette déclarée ne peut pas être négative.';
      else if (verse > NOMBRE_MAX || (recette !== '' && recette > NOMBRE_MAX)) nouvellesErreurs[id] = 'Montant trop grand (au plus 9 007 199 254 740 991).';
      else {
        const fiche = versementDuJour(f, jour, dateDuJour(), recette, verse, s.mode);
        fiche.reference_versement = referenceLibre(texte(fiche.reference_versement), references);
        aEcrire.push({ id, fiche });
      }
    }
    setErreurs(nouvellesErreurs);
    if (Object.keys(nouvellesErreurs).length > 0) return setMessage('Corrigez les lignes signalées : rien n\u2019a été enregistré.');
    setEnCours(true);
    const ctx: ContexteEcriture = { utilisateur: c.compte?.identifiant ?? '', modeFormation: formation, onMutationExterne: c.collaborateur ? envoyer : undefined };
    const echecs: Record<string, string> = {};
    let reussis = 0;
    const restantes = { ...saisies };
    for (const { id, fiche } of aEcrire) {
      try {
        const r = await ecrireFiche(ctx, VERSEMENTS.table, fiche, null);
        if (r.ok) {
          reussis++;
          delete restantes[id];
          ecrireBrouillonJour(formation, date, restantes);
        } else echecs[id] = r.message || 'Enregistrement non appliqué.';
      } catch (e) {
        echecs[id] = messageErreur(e);
      }
    }
    setEnCours(false);
    setErreurs(echecs);
    // Saved rows are emptied; refused rows keep what was typed.
    setSaisies((s) => Object.fromEntries(Object.entries(s).filter(([id]) => echecs[id] !== undefined)));
    const nEchecs = Object.keys(echecs).length;
    setMessage(`${reussis} versement(s) enregistré(s).` + (nEchecs > 0 ? ` ${nEchecs} ligne(s) non enregistrée(s) : voir les lignes signalées.` : ''));
    if (reussis > 0) {
      c.onDonneesModifiees();
      recharger();
    }
  };

  return (
    <section class="ecran ecran-pilotage" data-testid="ecran-versements-jour" data-etat={tables ? 'pret' : 'chargement'}>
      <h1>Versements du jour</h1>
      <p class="texte-discret">
        Une ligne par contrat actif : saisissez le montant versé et le mode de règlement, puis enregistrez toutes les lignes en une fois.
        Les lignes sans montant ne sont pas enregistrées.
      </p>
      <div class="filtres">
        <div>
          <label for="versements-date">Date du versement</label>
          <ChampDate id="versements-date" label="Date du versement" valeur={date} obligatoire onChange={setDate} idErreur="versements-date-erreur" />
        </div>
      </div>
      {message && (
        <div class="boite-info" role="status">
          <span data-testid="message-versements">{message}</span>
        </div>
      )}
      {!tables ? (
        <p class="texte-discret">Chargement des contrats…</p>
      ) : contrats.length === 0 ? (
        <p class="texte-discret">Aucun contrat actif à cette date.</p>
      ) : (
        <div class="table-defilante">
          <table class="table-pilotage table-cartes" data-testid="table-versements-jour">
            <caption class="visuellement-cache">Versements du {date}</caption>
            <thead>
              <tr>
                <th scope="col">Contrat</th>
                <th scope="col">Véhicule</th>
                <th scope="col">Conducteur</th>
                <th scope="col">Fréquence</th>
                <th scope="col">Recette déclarée</th>
                <th scope="col" class="nombre">Montant dû</th>
                <th scope="col">Montant versé</th>
                <th scope="col">Mode de règlement</th>
              </tr>
            </thead>
            <tbody>
              {contrats.map((f, i) => {
                const id = texte(f.id);
                const s = saisie(id);
                const recette = lireSaisieNumerique(s.recette, 'montant');
                const numero = texte(f.numero_contrat);
                const deja = dejaVerses.get(cleTexte(f.numero_contrat));
                return (
                  <tr key={id} data-testid="versements-jour-ligne" data-contrat={numero}>
                    <th scope="row" data-libelle="Contrat">
                      {numero}
                      {erreurs[id] && (
                        <span class="ff-erreur" role="alert" id={`erreur-ligne-${i}`}>
                          {' '}
                          {erreurs[id]}
                        </span>
                      )}
                    </th>
                    <td data-libelle="Véhicule">{texte(f.immatriculation)}</td>
                    <td data-libelle="Conducteur">{texte(f.conducteur_nom)}</td>
                    <td data-libelle="Fréquence">{LIBELLES_FREQUENCE[frequenceContrat(f)]}</td>
                    <td data-libelle="Recette déclarée">
                      {pourcentage(f) ? (
                        <input
                          class="saisie-montant"
                          inputMode="numeric"
                          aria-label={`Recette déclarée — ${numero}`}
                          value={s.recette}
                          onInput={(e) => changer(id, 'recette', e.currentTarget.value)}
                        />
                      ) : (
                        <span class="texte-discret">—</span>
                      )}
                    </td>
                    <td data-libelle="Montant dû" class="nombre" data-testid="montant-du">
                      {formaterMontant(montantDuLigne(f, recette), devise)}
                      {deja && (
                        <span class="texte-discret deja-verse" data-testid={'deja-verse-' + i}>
                          {`Déjà enregistré ce jour : ${formaterMontant(deja.total, devise)} (${deja.nombre} versement(s))`}
                        </span>
                      )}
                    </td>
                    <td data-libelle="Montant versé">
                      <input
                        class="saisie-montant"
                        inputMode="numeric"
                        aria-label={`Montant versé — ${numero}`}
                        aria-invalid={erreurs[id] ? true : undefined}
                        aria-describedby={erreurs[id] ? `erreur-ligne-${i}` : undefined}
                        data-testid={'saisie-verse-' + i}
                        disabled={!ecriturePossible}
                        value={s.verse}
                        onInput={(e) => changer(id, 'verse', e.currentTarget.value)}
                      />
                    </td>
                    <td data-libelle="Mode de règlement">
                      <select aria-label={`Mode de règlement — ${numero}`} data-testid={'mode-' + i} disabled={!ecriturePossible} value={s.mode} onChange={(e) => changer(id, 'mode', e.currentTarget.value)}>
                        {MODES.map((m) => (
                          <option key={m} value={m}>
                            {m}
                          </option>
                        ))}
                      </select>
                    </td>
                  </tr>
                );
              })}
            </tbody>
            <tfoot>
              <tr>
                <td colSpan={6}>{`Total saisi (${lignesSaisies.length} ligne(s))`}</td>
                <td class="nombre" data-testid="total-saisi" colSpan={2}>
                  {formaterMontant(total, devise)}
                </td>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
      {ecriturePossible ? (
        <div class="actions">
          <button type="button" class="bouton bouton-principal" data-testid="bouton-enregistrer-versements" disabled={enCours || !tables} onClick={() => void enregistrer()}>
            {enCours ? 'Enregistrement…' : 'Enregistrer les versements'}
          </button>
        </div>
      ) : (
        <p class="texte-discret">{peutEcrire ? 'Enregistrement indisponible hors connexion à l\u2019appareil maître.' : 'Lecture seule : votre rôle ne permet pas d\u2019enregistrer des versements.'}</p>
      )}
    </section>
  );
}
