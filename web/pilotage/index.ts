// Money and follow-up rules over the module records: balances, lease-to-own progress, alerts,
// profitability, dashboard figures and form proposals. Pure functions; the screens, record
// sheets and documents all use these.
export * from './jours';
export * from './donnees';
export * from './echeancier';
export * from './soldes';
export * from './releve';
export * from './alertes';
export * from './rentabilite';
export * from './tableau';
export * from './propositions';
export * from './parametres';
export * from './synthese';
