// Dashboard cards: the money (this week's and this month's takings, arrears, twelve weeks of
// takings) and "Échéances et alertes", each alert opening its record.
import { formaterMontant } from '../../commun/format';
import type { Alerte, SynthesePilotage } from '../../pilotage';
import { useCoquille } from '../shell/contexte';
import { useOuvrirFiche, useSynthese } from './donnees';
import { GraphiqueSemaines } from './Graphique';
import './pilotage.css';

function Montants({ libelle, a, b, devise, testid }: { libelle: string; a: number; b: number; devise: string; testid: string }) {
  return (
    <div class="chiffre" data-testid={testid}>
      <span class="chiffre-libelle">{libelle}</span>
      <strong class="chiffre-valeur">{formaterMontant(a + b, devise)}</strong>
      <span class="chiffre-detail">
        A : {formaterMontant(a, devise)} · B : {formaterMontant(b, devise)}
      </span>
    </div>
  );
}

/** The two cards, computed once from the same reading of the tables. */
export function CartesPilotage() {
  const { s, aJour, erreur } = useSynthese();
  return (
    <>
      <CarteFinances s={s} aJour={aJour} erreur={erreur} />
      <CarteAlertes s={s} aJour={aJour} erreur={erreur} />
    </>
  );
}

/** What a card shows when its figures could not be worked out (the last ones stay below it). */
function ErreurCalcul({ erreur, annoncer }: { erreur: string | null | undefined; annoncer?: boolean }) {
  return erreur ? (
    <p class="message message-erreur" role={annoncer ? 'alert' : undefined}>
      Calcul impossible : {erreur}
    </p>
  ) : null;
}

type ProprietesCarte = { s: SynthesePilotage | null; aJour?: boolean; erreur?: string | null };

const etatCarte = (s: SynthesePilotage | null, aJour: boolean, erreur?: string | null) => (erreur ? 'erreur' : s && aJour ? 'pret' : 'chargement');

export function CarteFinances({ s, aJour = true, erreur }: ProprietesCarte) {
  const c = useCoquille();
  const devise = c.identite.devise;
  return (
    <section class="carte carte-pilotage" aria-labelledby="titre-finances" data-testid="carte-finances" data-etat={etatCarte(s, aJour, erreur)} aria-busy={etatCarte(s, aJour, erreur) === 'chargement'}>
      <h2 id="titre-finances" class="titre-section">
        Encaissements et arriérés
      </h2>
      <ErreurCalcul erreur={erreur} annoncer />
      {!s ? (
        !erreur && <p class="texte-discret">Calcul des montants…</p>
      ) : (
        <>
          <div class="chiffres-cles">
            <Montants libelle="Encaissé cette semaine" a={s.chiffres.semaine.a} b={s.chiffres.semaine.b} devise={devise} testid="chiffre-semaine" />
            <Montants libelle="Encaissé ce mois" a={s.chiffres.mois.a} b={s.chiffres.mois.b} devise={devise} testid="chiffre-mois" />
            <div class="chiffre" data-testid="chiffre-arrieres">
              <span class="chiffre-libelle">Arriérés en cours</span>
              <strong class="chiffre-valeur chiffre-alerte">{formaterMontant(s.chiffres.arrieres, devise)}</strong>
              <span class="chiffre-detail">{s.chiffres.contratsEnRetard} contrat(s) en retard</span>
            </div>
          </div>
          <GraphiqueSemaines semaines={s.chiffres.semaines} devise={devise} />
        </>
      )}
    </section>
  );
}

const LIBELLES_CATEGORIE: Record<Alerte['categorie'], string> = {
  assurance: 'Assurance',
  visite: 'Visite technique',
  conformite: 'Conformité',
  entretien: 'Entretien',
  contrat: 'Contrat',
  arrieres: 'Arriérés',
};

export function CarteAlertes({ s, aJour = true, erreur }: ProprietesCarte) {
  const ouvrir = useOuvrirFiche();
  const alertes = s?.alertes ?? [];
  return (
    <section class="carte carte-pilotage" aria-labelledby="titre-alertes" data-testid="carte-alertes" data-etat={etatCarte(s, aJour, erreur)} aria-busy={etatCarte(s, aJour, erreur) === 'chargement'}>
      <h2 id="titre-alertes" class="titre-section">
        Échéances et alertes {s && <span class="badge">{alertes.length}</span>}
      </h2>
      <ErreurCalcul erreur={erreur} />
      {s && alertes.length === 0 && <p class="texte-discret">Aucune échéance proche ni alerte.</p>}
      {alertes.length > 0 && (
        <ul class="liste-alertes">
          {alertes.map((a) => (
            <li key={a.cle}>
              <button
                type="button"
                class={'alerte alerte-' + a.gravite}
                data-testid="alerte"
                data-categorie={a.categorie}
                onClick={() => ouvrir(a.moduleId, a.ficheId)}
              >
                <span class="alerte-categorie">{LIBELLES_CATEGORIE[a.categorie]}</span>
                <span class="alerte-sujet">{a.sujet}</span>
                <span class="alerte-texte">{a.texte}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
