import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { PointerProvider } from "./components";
import { ClockProvider } from "./i18n/clock";
import "./styles/index.css";

const root = document.getElementById("root");
if (root !== null) {
  createRoot(root).render(
    <StrictMode>
      <ClockProvider>
        <PointerProvider>
          <App />
        </PointerProvider>
      </ClockProvider>
    </StrictMode>,
  );
}
