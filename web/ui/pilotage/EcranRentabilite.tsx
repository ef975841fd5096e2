// Profitability per vehicle for a chosen period: owner receipts on Compte A, Compte B receipts
// apart, maintenance borne by the owner, accident and administrative charges, net; with totals,
// on screen and as an A4 document.
import { useMemo } from 'preact/hooks';
import { formaterMontant } from '../../commun/format';
import { donneesDepuisTables, rentabiliteParVehicule } from '../../pilotage';
import { texte } from '../../modules/regles';
import { useCoquille } from '../shell/contexte';
import { tablesCollaborateur, useAujourdhui, useOuvrirFiche, useTables } from './donnees';
import { documentsPilotage } from './documents';
import { ChoixPeriode, usePeriode } from './Periode';
import './pilotage.css';

export function EcranRentabilite() {
  const c = useCoquille();
  const devise = c.identite.devise;
  const { tables } = useTables(tablesCollaborateur(c));
  const aujourdhui = useAujourdhui();
  const [periode, setPeriode] = usePeriode(aujourdhui);
  const ouvrir = useOuvrirFiche();
  const r = useMemo(
    () => (tables && periode.jours ? rentabiliteParVehicule(donneesDepuisTables(tables), periode.jours.du, periode.jours.au) : null),
    [tables, periode.jours?.du, periode.jours?.au],
  );
  const docs = documentsPilotage();
  const m = (v: number) => formaterMontant(v, devise);
  return (
    <section class="ecran ecran-pilotage" data-testid="ecran-rentabilite" data-etat={tables ? 'pret' : 'chargement'}>
      <h1>Rentabilité par véhicule</h1>
      <p class="texte-discret">
        Net = recettes propriétaire (Compte A) − entretien à la charge du propriétaire − accidents et charges engagés. Les encaissements du Compte B
        (acquisition progressive) sont montrés à part.
      </p>
      <div class="filtres">
        <ChoixPeriode periode={periode} onChange={setPeriode} prefixe="rentabilite" />
        {docs && r && (
          <button type="button" class="bouton bouton-principal" data-testid="bouton-rentabilite-pdf" onClick={() => docs.ouvrirRentabilite(r)}>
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
      {r && (
        <div class="table-defilante">
          <table class="table-pilotage" data-testid="table-rentabilite">
            <caption class="visuellement-cache">{`Rentabilité du ${periode.du} au ${periode.au}`}</caption>
            <thead>
              <tr>
                <th scope="col">Véhicule</th>
                <th scope="col">Catégorie</th>
                <th scope="col" class="nombre">Recettes propriétaire (Compte A)</th>
                <th scope="col" class="nombre">Compte B (à part)</th>
                <th scope="col" class="nombre">Entretien propriétaire</th>
                <th scope="col" class="nombre">Accidents et charges</th>
                <th scope="col" class="nombre">Net</th>
              </tr>
            </thead>
            <tbody>
              {r.lignes.map((l) => (
                <tr key={l.immatriculation} data-testid="ligne-rentabilite">
                  <th scope="row">
                    {l.vehicule ? (
                      <button type="button" class="bouton-lien" onClick={() => ouvrir('module1', texte(l.vehicule!.id))}>
                        {l.immatriculation}
                      </button>
                    ) : (
                      l.immatriculation
                    )}
                  </th>
                  <td>{l.categorie || '—'}</td>
                  <td class="nombre">{m(l.recettesA)}</td>
                  <td class="nombre">{m(l.recettesB)}</td>
                  <td class="nombre">{m(l.entretien)}</td>
                  <td class="nombre">{m(l.accidents)}</td>
                  <td class={'nombre ' + (l.net < 0 ? 'positif' : '')}>{m(l.net)}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr data-testid="totaux-rentabilite">
                <td colSpan={2}>{`TOTAL (${r.lignes.length})`}</td>
                <td class="nombre">{m(r.totaux.recettesA)}</td>
                <td class="nombre">{m(r.totaux.recettesB)}</td>
                <td class="nombre">{m(r.totaux.entretien)}</td>
                <td class="nombre">{m(r.totaux.accidents)}</td>
                <td class="nombre">{m(r.totaux.net)}</td>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </section>
  );
}
