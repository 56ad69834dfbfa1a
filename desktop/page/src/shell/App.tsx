export function App() {
  return <h1>Quorvanta</h1>;
}
