import { render } from "preact";
import "./shell/theme.css";
import { App } from "./shell/App";

const root = document.getElementById("root");
if (root) render(<App />, root);
