import { useEffect, useState } from 'preact/hooks';
import { IDENTITE_APPLICATION } from '../modules/identite';

// Placeholder shell: shows the loading line, then the application name and version.
export function App() {
  const [pret, setPret] = useState(false);
  useEffect(() => setPret(true), []);
  if (!pret) return <p data-testid="chargement">Chargement de TALMEK Flotix...</p>;
  return (
    <main data-testid="accueil-provisoire">
      <h1>{IDENTITE_APPLICATION.nom}</h1>
      <p>Version {IDENTITE_APPLICATION.version}</p>
    </main>
  );
}
