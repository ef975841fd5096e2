// Statement per driver over a chosen period: for each contract the balance brought forward, the
// instalments and payments with the running balance, the balance carried forward and the
// lease-to-own progress; as an A4 document through the common builder.
import { useMemo, useState } from 'preact/hooks';
import { formaterMontant } from '../../commun/format';
import { conducteurs, donneesDepuisTables, optionsSolde, releveConducteur, texteDeJour, type ReleveContrat } from '../../pilotage';
import { texte } from '../../modules/regles';
import { useCoquille } from '../shell/contexte';
import { tablesCollaborateur, useAujourdhui, useOuvrirFiche, useTables } from './donnees';
import { documentsPilotage } from './documents';
import { ChoixPeriode, usePeriode } from './Periode';
import './pilotage.css';

let conducteurDemande = '';

/** The driver the statement screen shows first the next time it opens. */
export function choisirConducteurReleve(nom: string): void {
  conducteurDemande = nom;
}

/** A balance as arrears (positive) or an advance. */
export function texteSolde(solde: number, devise: string): string {
  if (solde > 0) return formaterMontant(solde, devise) + ' d\u2019arriérés';
  if (solde < 0) return formaterMontant(-solde, devise) + ' d\u2019avance';
  return formaterMontant(0, devise);
}

export function EcranReleve() {
  const c = useCoquille();
  const devise = c.identite.devise;
  const { tables } = useTables(tablesCollaborateur(c));
  const aujourdhui = useAujourdhui();
  const [periode, setPeriode] = usePeriode(aujourdhui);
  const donnees = useMemo(() => (tables ? donneesDepuisTables(tables) : null), [tables]);
  const noms = useMemo(() => (donnees ? conducteurs(donnees) : []), [donnees]);
  const [choisi, setChoisi] = useState(() => {
    const n = conducteurDemande;
    conducteurDemande = '';
    return n;
  });
  const nom = noms.find((n) => n.toLowerCase() === choisi.toLowerCase()) ?? noms[0] ?? '';
  const releve = useMemo(
    () => (donnees && nom && periode.jours ? releveConducteur(donnees, nom, periode.jours.du, periode.jours.au, optionsSolde()) : null),
    [donnees, nom, periode.jours?.du, periode.jours?.au],
  );
  const docs = documentsPilotage();

  return (
    <section class="ecran ecran-pilotage" data-testid="ecran-releve" data-etat={tables ? 'pret' : 'chargement'}>
      <h1>Relevé conducteur</h1>
      <div class="filtres">
        <label>
          Conducteur
          <select data-testid="choix-conducteur" value={nom} onChange={(e) => setChoisi(e.currentTarget.value)}>
            {noms.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </label>
        <ChoixPeriode periode={periode} onChange={setPeriode} prefixe="releve" />
        {docs && releve && (
          <button type="button" class="bouton bouton-principal" data-testid="bouton-releve-pdf" onClick={() => docs.ouvrirReleve(releve)}>
            Aperçu & PDF A4
          </button>
        )}
      </div>
      {periode.erreur && (
        <p class="ff-erreur" role="alert">
          {periode.erreur}
        </p>
      )}
      {!tables && <p class="texte-discret">Chargement des données…</p>}
      {tables && noms.length === 0 && <p class="texte-discret">Aucun conducteur : enregistrez d'abord un contrat.</p>}
      {releve && (
        <>
          <div class="grille-montants" data-testid="totaux-releve">
            <div>
              <span>Solde d'ouverture</span>
              <strong>{texteSolde(releve.totaux.ouverture, devise)}</strong>
            </div>
            <div>
              <span>Dû sur la période</span>
              <strong>{formaterMontant(releve.totaux.du, devise)}</strong>
            </div>
            <div>
              <span>Versé Compte A</span>
              <strong>{formaterMontant(releve.totaux.verseA, devise)}</strong>
            </div>
            <div>
              <span>Versé Compte B</span>
              <strong>{formaterMontant(releve.totaux.verseB, devise)}</strong>
            </div>
            <div>
              <span>Solde de clôture</span>
              <strong data-testid="releve-cloture" class={releve.totaux.cloture > 0 ? 'positif' : releve.totaux.cloture < 0 ? 'negatif' : undefined}>
                {texteSolde(releve.totaux.cloture, devise)}
              </strong>
            </div>
          </div>
          {releve.contrats.length === 0 && <p class="texte-discret">Ce conducteur n'a aucun contrat.</p>}
          {releve.contrats.map((r) => (
            <TableContrat key={texte(r.contrat.id)} r={r} devise={devise} />
          ))}
          {releve.sansContrat.length > 0 && (
            <p class="texte-discret">{`${releve.sansContrat.length} versement(s) de la période ne nomment aucun contrat connu : comptés dans les totaux versés, sans effet sur les soldes.`}</p>
          )}
        </>
      )}
    </section>
  );
}

function TableContrat({ r, devise }: { r: ReleveContrat; devise: string }) {
  const ouvrir = useOuvrirFiche();
  const numero = texte(r.contrat.numero_contrat);
  return (
    <section class="section-fiche" aria-label={'Contrat ' + numero}>
      <h2 class="titre-section">
        <button type="button" class="bouton bouton-discret" onClick={() => ouvrir('module2', texte(r.contrat.id))}>
          {numero}
        </button>{' '}
        {`${texte(r.contrat.immatriculation)} · Compte ${r.compte}`}
      </h2>
      {r.progression && (
        <p data-testid="releve-acquisition">
          {`Acquisition : ${formaterMontant(r.progression.verse, devise)} versés sur ${formaterMontant(r.progression.prix, devise)} (${String(r.progression.pourcentage).replace('.', ',')} %), reste ${formaterMontant(r.progression.reste, devise)}, ${r.progression.echeancesPayees} échéance(s) payée(s)` +
            (r.progression.solde ? ', prix intégralement versé' : r.progression.finPrevue !== null ? `, fin prévue au rythme actuel : ${texteDeJour(r.progression.finPrevue)}` : '')}
        </p>
      )}
      <div class="table-defilante">
        <table class="table-pilotage" data-testid="table-releve">
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Opération</th>
              <th scope="col" class="nombre">Dû</th>
              <th scope="col" class="nombre">Versé A</th>
              <th scope="col" class="nombre">Versé B</th>
              <th scope="col" class="nombre">Solde</th>
            </tr>
          </thead>
          <tbody>
            <tr>
              <td />
              <td>Solde reporté</td>
              <td />
              <td />
              <td />
              <td class="nombre">{formaterMontant(r.ouverture, devise)}</td>
            </tr>
            {r.mouvements.map((m, i) => (
              <tr key={i}>
                <td>{m.jour === null ? '—' : texteDeJour(m.jour)}</td>
                <td>
                  {m.versement ? (
                    <button type="button" class="bouton-lien" onClick={() => ouvrir('module3', texte(m.versement!.id))}>
                      {m.libelle}
                    </button>
                  ) : (
                    m.libelle
                  )}
                </td>
                <td class="nombre">{m.du ? formaterMontant(m.du, devise) : ''}</td>
                <td class="nombre">{m.verseA ? formaterMontant(m.verseA, devise) : ''}</td>
                <td class="nombre">{m.verseB ? formaterMontant(m.verseB, devise) : ''}</td>
                <td class="nombre">{formaterMontant(m.solde, devise)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td />
              <td>Totaux et solde de clôture</td>
              <td class="nombre">{formaterMontant(r.du, devise)}</td>
              <td class="nombre">{formaterMontant(r.verseA, devise)}</td>
              <td class="nombre">{formaterMontant(r.verseB, devise)}</td>
              <td class="nombre">{formaterMontant(r.cloture, devise)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
    </section>
  );
}
